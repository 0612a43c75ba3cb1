// What a device is: type, capabilities, versions, MAC address, USB speed and
// the names of its hardware firmwares; and the prologue every device export
// runs first.

#include "capability_bits.h"
#include "device_registry.h"
#include "export_guard.h"
#include "library_state.h"
#include "request_codes.h"
#include "transport.h"

#include <cstring>
#include <iterator>

using namespace nerivo::detail;

namespace nerivo::detail {

namespace {

// Indexed by the device type number, so a row's position is its meaning: type 7 reads 0xC537. A
// row put in the middle would shift the masks of the types after it. Firmware plays no part here;
// capabilitiesWithFirmware adds its bits later.
constexpr NerivoAPICapabilities kCapabilitiesByType[] = {
    0x0,      // 0 none
    0x10,     // 1 bad firmware
    0x10,     // 2 unknown
    0x8113,   // 3
    0x8111,   // 4
    0xC517,   // 5
    0xC517,   // 6
    0xC537,   // 7
    0xC537,   // 8
    0xC51F,   // 9
    0xC53F,   // 10
    0x58AD7,  // 11
    0x58ADF,  // 12
    0xA113,   // 13
    0x28517,  // 14
};

}  // namespace

// Only adds bits to the type's table mask. A type 11 device at version 250 gains PacketTypeFilter
// alone and at 300 DiskDumpOption2 as well, while type 5 at 300 gains only DiskDumpOption2. Types
// 0 to 2 keep their table mask whatever the version.
NerivoAPICapabilities capabilitiesWithFirmware(NerivoAPIDeviceType type, int32_t hwFirmwareVersion) {
    NerivoAPICapabilities mask = NerivoAPIGetDeviceCapabilities(type);
    const uint32_t firmware = static_cast<uint32_t>(hwFirmwareVersion);
    if (type >= 3 && type <= 14) {
        if ((type == 11 || type == 12) && firmware >= 220) {
            mask |= capability::PacketTypeFilter;
        }
        if (firmware >= 300) {
            mask |= capability::DiskDumpOption2;
        }
    }
    return mask;
}

// Copies the fields out under devicesMutex, because a pointer into the device vector could dangle
// once the lock is released and the list changes. The snapshot may therefore be out of date by the
// time the caller uses it. Empty when no record has this id.
std::optional<DeviceSnapshot> findDevice(uint32_t deviceId) {
    LibraryState& state = libraryState();
    std::lock_guard<std::mutex> lock(state.devicesMutex);
    const DeviceRecord* record = state.find(deviceId);
    if (!record) {
        return std::nullopt;
    }
    DeviceSnapshot snapshot;
    snapshot.type = record->type;
    std::memcpy(snapshot.versions.swFirmwareVersion, record->swFirmwareVersion, 4);
    std::memcpy(snapshot.versions.deviceVersion, record->deviceVersion, 4);
    snapshot.versions.hwFirmwareVersion = record->hwFirmwareVersion;
    return snapshot;
}

// A gate of 0 asks only that the device is listed; otherwise every bit of the gate must be in its
// mask. The mask comes from a second lookup, so a device removed between the two reads as
// Unsupported instead of NoDevice.
NerivoAPIRet checkDevice(uint32_t deviceId, NerivoAPICapabilities gate) {
    if (!findDevice(deviceId)) {
        return NerivoAPIRet_NoDevice;
    }
    if (gate != 0 && (NerivoAPIGetDeviceCapabilitiesEx(deviceId) & gate) != gate) {
        return NerivoAPIRet_Unsupported;
    }
    return NerivoAPIRet_Success;
}

}  // namespace nerivo::detail

extern "C" {

NERIVO_API_EXPORT NerivoAPICapabilities NerivoAPIGetDeviceCapabilities(NerivoAPIDeviceType type) {
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and gives 0,
    // just as 15 does.
    const uint32_t index = static_cast<uint32_t>(type);
    return index < std::size(kCapabilitiesByType) ? kCapabilitiesByType[index] : 0;
}

NERIVO_API_EXPORT NerivoAPICapabilities NerivoAPIGetDeviceCapabilitiesEx(uint32_t deviceId) {
    try {
        std::optional<DeviceSnapshot> device = findDevice(deviceId);
        return device ? capabilitiesWithFirmware(device->type, device->versions.hwFirmwareVersion) : 0;
    } catch (...) {
        return 0;  // a mask: no capability rather than a result code
    }
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDeviceType(uint32_t deviceId, NerivoAPIDeviceType* type) {
    return guardExport([&]() -> NerivoAPIRet {
        std::optional<DeviceSnapshot> device = findDevice(deviceId);
        if (!device) {
            return NerivoAPIRet_NoDevice;
        }
        *type = device->type;
        return NerivoAPIRet_Success;
    });
}

// Answered from the device record, with no request to the device; versions stays untouched when
// the id is unknown.
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetVersions(uint32_t deviceId, NerivoAPIVersions* versions) {
    return guardExport([&]() -> NerivoAPIRet {
        std::optional<DeviceSnapshot> device = findDevice(deviceId);
        if (!device) {
            return NerivoAPIRet_NoDevice;
        }
        *versions = device->versions;
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDeviceMAC(uint32_t deviceId, uint8_t mac[6]) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        // The caller's buffer changes only on success, as with every read.
        uint8_t reply[6] = {};
        const NerivoAPIRet ret = readRule(sendControlRequest(deviceId, code::ReadMac, nullptr, 0, reply, 6), 6);
        if (ret == 0) {
            std::memcpy(mac, reply, sizeof reply);
        }
        return ret;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDeviceExtraInfo(uint32_t deviceId, uint8_t* usbSpeed) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        uint8_t reply[64] = {};
        int32_t transport = sendControlRequest(deviceId, code::ReadExtraInfo, nullptr, 0, reply, sizeof reply);
        // Only a full 64-byte reply that starts with 1 carries the speed, in its second byte.
        if (transport == 64 && reply[0] == 1) {
            *usbSpeed = reply[1];
            return NerivoAPIRet_Success;
        }
        // A full reply with another first byte, or an empty one, is a Failure; other transport
        // values go back to the caller unchanged.
        if (transport == 64 || transport == 0) {
            return NerivoAPIRet_Failure;
        }
        return transport;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetHwFirmwaresDesc(uint32_t deviceId, NerivoAPIHwFirmwaresDesc* desc) {
    NerivoAPIDeviceType type = 0;
    if (NerivoAPIRet ret = NerivoAPIGetDeviceType(deviceId, &type); ret != 0) {
        return ret;
    }
    // Cleared only after the lookup, so an unknown device leaves desc as it was; name slots beyond
    // count stay empty strings.
    std::memset(desc, 0, sizeof *desc);
    auto setName = [&](int index, const char* name) {
        std::strncpy(desc->names[index], name, NERIVO_API_HW_FIRMWARE_NAME_LENGTH);
    };
    if (type == 11 || type == 12) {
        desc->count = 2;
        setName(0, "10Gbps firmware");
        setName(1, "1Gbps firmware");
    } else {
        desc->count = 1;
        setName(0, "Default firmware");
    }
    return NerivoAPIRet_Success;
}

}  // extern "C"
