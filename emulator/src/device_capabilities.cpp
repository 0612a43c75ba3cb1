/*
 * Derives a device's capability mask in steps: the model answer gives a type number, the type
 * selects a base mask, and the firmware number adds bits. Each identity value is looked up in the
 * reply overrides first, so the mask follows what a client is told. Nothing here locks, so the
 * caller must keep the device from changing meanwhile.
 */
#include "device_capabilities.h"

#include "request_table.h"

#include <optional>

namespace nerivo::emulator {

namespace {

constexpr uint8_t kNoReceiver = 0xFE;
// The one model code whose type also depends on the timing status.
constexpr uint8_t kModelWithTimingQuery = 0x4F;

// The bytes a read request answers: an override replaces the device's own.
std::optional<Bytes> overridden(const VirtualDevice& device, uint32_t code) {
    auto found = device.replyOverrides.find(code);
    if (found == device.replyOverrides.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The X model tells its GPS variant by the receiver byte of its timing
// status.
uint32_t typeOfTimingModel(const VirtualDevice& device) {
    const std::optional<Bytes> timing = overridden(device, requestCode(0x80C));
    if (!timing) {
        return device.timingStatus[0] == kNoReceiver ? 11 : 12;
    }
    // An empty override counts as type 12, but one of any other wrong length falls through to 11.
    // The size test below also guards the index.
    if (timing->empty()) {
        return 12;
    }
    return timing->size() == device.timingStatus.size() && (*timing)[0] != kNoReceiver ? 12 : 11;
}

// A model override must be exactly one byte; otherwise the type is 0, whose mask is 0. Model codes
// not listed become type 2.
uint32_t deviceType(const VirtualDevice& device) {
    uint8_t model = device.modelCode;
    if (const std::optional<Bytes> answer = overridden(device, requestCode(0x808))) {
        if (answer->size() != 1) {
            return 0;
        }
        model = (*answer)[0];
    }
    switch (model) {
    case 0x10: return 9;
    case 0x11: return 8;
    case 0x12: return 10;
    case 0x13: return 7;
    case 0x14: return 12;
    case 0x15: return 14;
    case 0x4A: return 1;
    case 0x4B: return 3;
    case 0x4C: return 4;
    case 0x4D: return 5;
    case 0x4E: return 6;
    case kModelWithTimingQuery: return typeOfTimingModel(device);
    case 0x50: return 13;
    default: return 2;
    }
}

// Indexed by type, 0 to 14. Model 0x4D, for example, is type 5 and gets 0xC517.
uint32_t maskOfType(uint32_t type) {
    static constexpr uint32_t kMasks[] = {0x0,    0x10,   0x10,   0x8113, 0x8111,  0xC517,  0xC517, 0xC537,
                                          0xC537, 0xC51F, 0xC53F, 0x58AD7, 0x58ADF, 0xA113, 0x28517};
    return type < std::size(kMasks) ? kMasks[type] : 0;
}

uint32_t hardwareFirmware(const VirtualDevice& device) {
    if (const std::optional<Bytes> versions = overridden(device, requestCode(0x807))) {
        if (versions->size() != 12) {
            return 0;  // the library then keeps zero versions
        }
        // The third little-endian word, matching versionWords[2]: bytes 2C 01 00 00 give 300. The
        // top byte is cast before its shift because 0x80 or more would overflow an int.
        return (*versions)[8] | (*versions)[9] << 8 | (*versions)[10] << 16 |
               static_cast<uint32_t>((*versions)[11]) << 24;
    }
    return device.versionWords[2];
}

}  // namespace

uint32_t deviceCapabilities(const VirtualDevice& device) {
    const uint32_t type = deviceType(device);
    uint32_t mask = maskOfType(type);
    // Types 0 to 2 keep their base mask whatever the firmware.
    if (type < 3 || type > 14) {
        return mask;
    }
    const uint32_t firmware = hardwareFirmware(device);
    // The two firmware steps add up: type 12 has 0x58ADF, becomes 0x258ADF at firmware 220 and
    // 0x2D8ADF at 300.
    if ((type == 11 || type == 12) && firmware >= 220) {
        mask |= 0x200000;
    }
    if (firmware >= 300) {
        mask |= 0x80000;
    }
    return mask;
}

}  // namespace nerivo::emulator
