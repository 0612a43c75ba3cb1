#pragma once

// The capability bits the library tests, by what they gate.

#include "NerivoAPI.h"

namespace nerivo::detail::capability {

constexpr NerivoAPICapabilities Settings = 0x1;
constexpr NerivoAPICapabilities SpanPorts = 0x4;  // also: port A first in the statistics
constexpr NerivoAPICapabilities Timing = 0x8;
constexpr NerivoAPICapabilities SfpPorts = 0x40;
constexpr NerivoAPICapabilities PacketFilters = 0x80;
constexpr NerivoAPICapabilities PerPortStatistics = 0x100;
constexpr NerivoAPICapabilities ConfigurableCounters = 0x200;
constexpr NerivoAPICapabilities Rj45Phy = 0x400;
constexpr NerivoAPICapabilities BasicLink = 0x2000;
constexpr NerivoAPICapabilities DiskDump = 0x8000;  // and memory capture
// Added by the hardware firmware (NerivoAPIGetDeviceCapabilitiesEx).
constexpr NerivoAPICapabilities DiskDumpOption2 = 0x80000;
constexpr NerivoAPICapabilities PacketTypeFilter = 0x200000;

}  // namespace nerivo::detail::capability
