#pragma once

// The library's device list as the device exports see it: the common
// prologue (look the device up, then test its capability) and the record
// values read at arrival.

#include "NerivoAPI.h"

#include <optional>

namespace nerivo::detail {

// What the list holds for one device (read once, at arrival).
struct DeviceSnapshot {
    NerivoAPIDeviceType type = 0;
    NerivoAPIVersions versions{};
};

// The device's record values; nullopt for an id not in the list. Takes the
// device-list mutex only for the lookup.
std::optional<DeviceSnapshot> findDevice(uint32_t deviceId);

// The common prologue of the device exports: -4 (No Device) for an id not in
// the list; with a gate, -5 (Unsupported) when the device's extended
// capability mask (NerivoAPIGetDeviceCapabilitiesEx) lacks any gate bit;
// otherwise 0.
NerivoAPIRet checkDevice(uint32_t deviceId, NerivoAPICapabilities gate = 0);

// The capability mask of a type with the bits its hardware firmware adds.
NerivoAPICapabilities capabilitiesWithFirmware(NerivoAPIDeviceType type, int32_t hwFirmwareVersion);

}  // namespace nerivo::detail
