#pragma once

// The capability bits that decide which parts of a device's documents are
// written.

#include "NerivoAPI.h"

namespace capability {

constexpr NerivoAPICapabilities SpanPorts = 0x4;
constexpr NerivoAPICapabilities Timing = 0x8;
constexpr NerivoAPICapabilities Rj45Phy = 0x400;
constexpr NerivoAPICapabilities Loopback = 0x800;

}  // namespace capability
