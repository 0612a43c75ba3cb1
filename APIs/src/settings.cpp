// Device features and port speeds: one settings block on the device, read
// and written whole, so every change is a read-modify-write.

#include "device_registry.h"
#include "export_guard.h"
#include "fork_handlers.h"
#include "request_codes.h"
#include "settings_block.h"
#include "transport.h"

#include <map>
#include <mutex>

using namespace nerivo::detail;

namespace {

// Two writers of one device's block (say features from one thread and
// ports from another) would each write back what they read and drop the
// other's change; their read-modify-writes take turns here. The device-list
// mutex cannot serve: it is never held across a driver request.
struct SettingsLocks {
    std::mutex registryMutex;  // held only to find a device's lock
    std::map<uint32_t, std::mutex> byDevice;
};

SettingsLocks& settingsLocks() {
    static SettingsLocks locks;
    return locks;
}

std::mutex& settingsWriteLock(uint32_t deviceId) {
    SettingsLocks& locks = settingsLocks();
    std::lock_guard<std::mutex> guard(locks.registryMutex);
    return locks.byDevice[deviceId];
}

// The transport value of the read; `block` holds the reply (zeros when the
// reply was empty).
int32_t readBlock(uint32_t deviceId, SettingsBlock& block) {
    uint8_t bytes[kSettingsBlockSize] = {};
    int32_t transport = sendControlRequest(deviceId, code::ReadSettings, nullptr, 0, bytes, kSettingsBlockSize);
    block = SettingsBlock::fromBytes(bytes);
    return transport;
}

// Reads for a decode: an empty reply counts as success (read rule).
NerivoAPIRet readBlockForDecode(uint32_t deviceId, SettingsBlock& block) {
    return readRule(readBlock(deviceId, block), kSettingsBlockSize);
}

// The Get exports: prologue, read (read rule), decode into the record.
template <typename Record, typename Decode>
NerivoAPIRet readDecoded(uint32_t deviceId, Record* record, Decode decode) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != NerivoAPIRet_Success) {
            return ret;
        }
        SettingsBlock block;
        if (NerivoAPIRet ret = readBlockForDecode(deviceId, block); ret != NerivoAPIRet_Success) {
            return ret;
        }
        *record = decode(block);
        return NerivoAPIRet_Success;
    });
}

// The Set exports: prologue, then read, merge and write the block under the
// device's settings lock.
template <typename Merge>
NerivoAPIRet readModifyWrite(uint32_t deviceId, Merge merge) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != NerivoAPIRet_Success) {
            return ret;
        }
        std::lock_guard<std::mutex> lock(settingsWriteLock(deviceId));
        SettingsBlock block;
        int32_t transport = readBlock(deviceId, block);
        if (transport != kSettingsBlockSize) {
            // Only the device's whole block may go back: merging into an empty
            // reply would write zeros over every setting the records leave out.
            return transport == 0 ? NerivoAPIRet_Failure : transport;
        }
        if (NerivoAPIRet ret = merge(block); ret != NerivoAPIRet_Success) {
            return ret;
        }
        uint8_t bytes[kSettingsBlockSize];
        block.toBytes(bytes);
        return commandRule(sendControlRequest(deviceId, code::WriteSettings, bytes, kSettingsBlockSize, nullptr, 0));
    });
}

NerivoAPIRet sendCommand(uint32_t deviceId, uint32_t requestCode) {
    if (NerivoAPIRet ret = checkDevice(deviceId); ret != NerivoAPIRet_Success) {
        return ret;
    }
    return commandRule(sendControlRequest(deviceId, requestCode, nullptr, 0, nullptr, 0));
}

}  // namespace

namespace nerivo::detail {

void makeSettingsLocks() { settingsLocks(); }

void lockSettingsForFork() { settingsLocks().registryMutex.lock(); }

void unlockSettingsInParent() { settingsLocks().registryMutex.unlock(); }

void startOverSettingsInChild() {
    SettingsLocks& locks = settingsLocks();
    // A device's lock may be held by a thread the child does not have; the
    // lock belongs to no memory, so the child simply makes new ones.
    locks.byDevice.clear();
    locks.registryMutex.unlock();
}

}  // namespace nerivo::detail

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDeviceFeatures(uint32_t deviceId, NerivoAPIDeviceFeatures* features) {
    return readDecoded(deviceId, features, decodeFeatures);
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetDeviceFeatures(uint32_t deviceId, const NerivoAPIDeviceFeatures* features) {
    return readModifyWrite(deviceId, [&](SettingsBlock& block) { return mergeFeatures(*features, block); });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDevicePortsSpeed(uint32_t deviceId, NerivoAPIPortsSpeed* speed) {
    return readDecoded(deviceId, speed, decodePortsSpeed);
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetDevicePortsSpeed(uint32_t deviceId, const NerivoAPIPortsSpeed* speed) {
    return readModifyWrite(deviceId, [&](SettingsBlock& block) -> NerivoAPIRet {
        mergePortsSpeed(*speed, block);
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISaveDeviceFeatures(uint32_t deviceId) {
    return guardExport([&]() -> NerivoAPIRet { return sendCommand(deviceId, code::SaveSettings); });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRestartDevice(uint32_t deviceId) {
    return guardExport([&]() -> NerivoAPIRet { return sendCommand(deviceId, code::RestartDevice); });
}

}  // extern "C"
