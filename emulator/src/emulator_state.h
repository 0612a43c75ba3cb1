#pragma once

// The whole emulated driver: its devices, the event queues, the request log
// and the injected faults. Device contents are guarded by one mutex.

#include "emulator_options.h"
#include "event_hub.h"
#include "fault_table.h"
#include "request_log.h"
#include "virtual_device.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace nerivo::emulator {

class EmulatorState {
public:
    explicit EmulatorState(EmulatorOptions options);

    const EmulatorOptions& options() const { return options_; }
    EventHub& events() { return events_; }
    RequestLog& log() { return log_; }
    FaultTable& faults() { return faults_; }

    // Device contents; hold devicesMutex() while touching them.
    std::mutex& devicesMutex() { return devicesMutex_; }
    VirtualDevice* findDevice(uint32_t id);  // caller holds the mutex
    std::vector<uint32_t> deviceIds();       // takes the mutex
    std::vector<uint32_t> presentIds();      // caller holds the mutex

    // Hot-plug: adds the device (a new id when its id is 0 or taken) and
    // posts the arrival event; returns the id.
    uint32_t plug(VirtualDevice device);
    // Unplugs the device and posts the removal event; false when absent.
    bool unplug(uint32_t id);

private:
    EmulatorOptions options_;
    EventHub events_;
    RequestLog log_;
    FaultTable faults_;
    std::mutex devicesMutex_;
    std::map<uint32_t, VirtualDevice> devices_;  // ordered by id, as enumerated
};

}  // namespace nerivo::emulator
