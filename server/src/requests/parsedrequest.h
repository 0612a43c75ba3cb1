#pragma once

// What a request names, as the parsers found it: devices (copies of their
// records, in request order) and the host interfaces of a capture request.

#include "devices/statsthreadinfo.h"
#include "host/networkinterface.h"

#include <vector>

class ParsedRequest {
public:
    std::vector<StatsThreadInfo> devices() const { return devices_; }
    std::vector<NetworkInterface> interfaces() const { return interfaces_; }

    void addDevice(const StatsThreadInfo& device) { devices_.push_back(device); }
    void addInterface(const NetworkInterface& interface) { interfaces_.push_back(interface); }
    bool hasDevices() const { return !devices_.empty(); }
    bool hasInterfaces() const { return !interfaces_.empty(); }

private:
    std::vector<StatsThreadInfo> devices_;
    std::vector<NetworkInterface> interfaces_;
};
