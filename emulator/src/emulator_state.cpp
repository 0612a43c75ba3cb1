/*
 * Keeps the emulated devices in a map ordered by id and announces each change to the event hub.
 * plug() and unplug() change the map under the devices mutex but post their events after releasing
 * it, so the hub's listener does not run with that mutex held.
 */
#include "emulator_state.h"

#include "disk_dump_session.h"

namespace nerivo::emulator {

EmulatorState::EmulatorState(EmulatorOptions options) : options_(std::move(options)) {}

VirtualDevice* EmulatorState::findDevice(uint32_t id) {
    // Map nodes stay in place, so the pointer survives the plugging of other devices but not the
    // unplugging of its own.
    auto found = devices_.find(id);
    return found == devices_.end() ? nullptr : &found->second;
}

std::vector<uint32_t> EmulatorState::deviceIds() {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    return presentIds();
}

std::vector<uint32_t> EmulatorState::presentIds() {
    std::vector<uint32_t> ids;
    for (const auto& entry : devices_) {
        ids.push_back(entry.first);
    }
    return ids;
}

uint32_t EmulatorState::plug(VirtualDevice device) {
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        if (device.id == 0 || devices_.count(device.id)) {
            // Takes the highest id plus one and does not fill gaps: with 1 and 5 present the new
            // id is 6.
            device.id = devices_.empty() ? 1 : devices_.rbegin()->first + 1;
        }
        id = device.id;
        // An all-zero address is replaced by one ending in the id's low 24 bits, so id 0x010203
        // ends in 01:02:03.
        if (device.mac == std::array<uint8_t, 6>{}) {
            device.mac = {0x00, 0x1b, 0x4e, static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8),
                          static_cast<uint8_t>(id)};
        }
        devices_.emplace(id, std::move(device));
    }
    events_.post(makeArrivalRecord(EventType::Arrival, id));
    return id;
}

bool EmulatorState::unplug(uint32_t id) {
    std::shared_ptr<DiskDumpSession> diskDump;
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        auto found = devices_.find(id);
        if (found == devices_.end()) {
            return false;
        }
        // Moved out before the erase, so that the wait in stop() happens without the mutex.
        diskDump = std::move(found->second.diskDumpSession);
        devices_.erase(found);
    }
    // The disk dump completes its file and reports its end before the
    // device goes; its writer never takes the devices mutex.
    if (diskDump) {
        diskDump->stop();
    }
    events_.post(makeArrivalRecord(EventType::Removal, id));
    return true;
}

}  // namespace nerivo::emulator
