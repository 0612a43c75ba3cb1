#pragma once

// The device's 32-byte settings block (eight little-endian words W0..W7) and
// its two views: the device features and the two ports' link options. The
// merge functions change only the bits their record covers, so a block read
// from the device keeps everything else when it is written back.

#include "NerivoAPI.h"

#include <array>
#include <cstdint>

namespace nerivo::detail {

constexpr int32_t kSettingsBlockSize = 32;

struct SettingsBlock {
    std::array<uint32_t, 8> words{};

    static SettingsBlock fromBytes(const uint8_t (&bytes)[kSettingsBlockSize]);
    void toBytes(uint8_t (&bytes)[kSettingsBlockSize]) const;
};

NerivoAPIDeviceFeatures decodeFeatures(const SettingsBlock& block);

// A setting of NerivoAPIState_DontCare (-1) keeps the block's bits; 0 clears
// them, any other value sets them. Answers -5 (Unsupported) for a time source
// the block cannot hold and -15 (Invalid Firmware) for a hardware firmware
// index above 3, leaving the block untouched.
NerivoAPIRet mergeFeatures(const NerivoAPIDeviceFeatures& features, SettingsBlock& block);

NerivoAPIPortsSpeed decodePortsSpeed(const SettingsBlock& block);

// Same tri-state rule as mergeFeatures; only W1's 28 port bits can change.
void mergePortsSpeed(const NerivoAPIPortsSpeed& speed, SettingsBlock& block);

}  // namespace nerivo::detail
