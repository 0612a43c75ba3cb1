#pragma once

// The driver's records of the three packet filters: the 248-byte simple
// filter, the 224-byte DPI pattern filter and the 64-bit packet-type mask.

#include "NerivoAPI.h"
#include "byte_codec.h"

namespace nerivo::detail {

using SimpleFilterRecord = WireRecord<248>;
using DpiFilterRecord = WireRecord<224>;

SimpleFilterRecord encodeSimpleFilter(const SimpleFilter& filter);
// Fills `filter` from the record; the wildcard bits the record does not
// carry (bits 28-31 of wildcards1, 20-31 of wildcards2) and `unused` keep
// the caller's values.
void decodeSimpleFilter(const SimpleFilterRecord& record, SimpleFilter& filter);

DpiFilterRecord encodeDpiFilter(const NerivoAPIDpiFilter& filter);
NerivoAPIDpiFilter decodeDpiFilter(const DpiFilterRecord& record);

// A class passes when its flag is non-zero; bits of no class are always set.
uint64_t encodePacketTypeMask(const NerivoAPIPacketsTypeFilter& filter);
NerivoAPIPacketsTypeFilter decodePacketTypeMask(uint64_t mask);

}  // namespace nerivo::detail
