#pragma once

// The capability bits the window tests, by what they offer.

#include "NerivoAPI.h"

namespace capability {

constexpr NerivoAPICapabilities Settings = 0x1;  // features, ports, link, capture status
constexpr NerivoAPICapabilities SpanMode = 0x4;
constexpr NerivoAPICapabilities Timing = 0x8;
constexpr NerivoAPICapabilities FirmwareFile = 0x10;
constexpr NerivoAPICapabilities PowerOverEthernet = 0x20;
constexpr NerivoAPICapabilities SfpPorts = 0x40;
constexpr NerivoAPICapabilities Filters = 0x80;
constexpr NerivoAPICapabilities PortStatistics = 0x100;
constexpr NerivoAPICapabilities ConfigurableCounters = 0x200;
constexpr NerivoAPICapabilities Rj45Phy = 0x400;
constexpr NerivoAPICapabilities Loopback = 0x800;
constexpr NerivoAPICapabilities SlicingLength = 0x10000;

}  // namespace capability
