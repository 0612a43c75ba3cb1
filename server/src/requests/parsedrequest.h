#pragma once

// What a request names, as the parsers found it: devices (copies of their
// records, in request order), the host interfaces and the analyser settings
// of a capture request.

#include "devices/statsthreadinfo.h"
#include "host/networkinterface.h"

#include <memory>
#include <vector>

class Sentinel;

class ParsedRequest {
public:
    ParsedRequest();
    ~ParsedRequest();
    ParsedRequest(const ParsedRequest&) = delete;
    ParsedRequest& operator=(const ParsedRequest&) = delete;

    std::vector<StatsThreadInfo> devices() const { return devices_; }
    std::vector<NetworkInterface> interfaces() const { return interfaces_; }
    // The route takes the settings over by moving them out; null when the
    // request gave none.
    std::unique_ptr<Sentinel>& analyzer() { return analyzer_; }

    void addDevice(const StatsThreadInfo& device) { devices_.push_back(device); }
    void addInterface(const NetworkInterface& interface) { interfaces_.push_back(interface); }
    bool hasDevices() const { return !devices_.empty(); }
    bool hasInterfaces() const { return !interfaces_.empty(); }

private:
    std::vector<StatsThreadInfo> devices_;
    std::vector<NetworkInterface> interfaces_;
    std::unique_ptr<Sentinel> analyzer_;
};
