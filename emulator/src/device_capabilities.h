#pragma once

// What a device's model can do, as the library derives it from the model
// code, the timing status and the hardware firmware number it reads at
// arrival. The emulator refuses requests the library should never send to
// such a device.

#include "virtual_device.h"

#include <cstdint>

namespace nerivo::emulator {

// The capability mask of the device with its firmware-dependent bits, from
// what its identity requests answer (reply overrides included).
uint32_t deviceCapabilities(const VirtualDevice& device);

}  // namespace nerivo::emulator
