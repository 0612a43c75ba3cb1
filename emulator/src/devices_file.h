#pragma once

#include "virtual_device.h"

#include <string>
#include <vector>

namespace nerivo::emulator {

// The devices of a JSON devices file ({"devices": [{...}, ...]}, each with
// the device keys of applyDeviceJson). Throws std::runtime_error naming the
// file and, for text that is not JSON, the line and column of the fault.
std::vector<VirtualDevice> loadDevicesFile(const std::string& path);

}  // namespace nerivo::emulator
