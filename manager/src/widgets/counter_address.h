#pragma once

// The address and mask a configurable counter matches, as the user reads and
// writes them: "192.168.0.*" or eight full IPv6 groups with '*' wildcards.
// The record keeps the address last byte first (IPv4 in bytes 3 to 0, IPv6
// in bytes 15 to 0), the mask in the same order.

#include <NerivoAPI.h>

#include <QString>

enum class CounterFamily { IPv4, IPv6 };

// The record's address and mask with wildcards for the bytes the mask does
// not fix.
QString counterAddressText(const NerivoAPICounterV2& config, CounterFamily family);

// Reads a text with wildcards into the record's address and mask (every
// other byte 0); false, and the record untouched, when it does not read.
bool readCounterAddress(const QString& text, CounterFamily family, NerivoAPICounterV2& config);
