#pragma once

// A flat copy of a capture session, as the sessions document lists it.

#include "devices/statsthreadinfo.h"
#include "host/networkinterface.h"

#include <cstdint>
#include <string>
#include <vector>

struct SessionRecord {
    std::string uuid;
    // Both empty when the session has no user.
    std::string user_name;
    std::string user_permissions;
    std::string timezone;
    // Seconds since the Unix epoch.
    uint64_t start_ts = 0;
    uint64_t end_ts = 0;
    uint8_t running = 0;
    std::vector<StatsThreadInfo> devices;
    std::vector<NetworkInterface> interfaces;
    // Exactly one: the session's capture file ("" when none). Not written to
    // the sessions document.
    std::vector<std::string> capture_files;
};
