#pragma once

// The host's network adapters as the server presents them: the list shown
// to the dashboard, the adapters a capture may record from (every adapter
// with a MAC address that is not a connected device's own interface), the
// address of an adapter and the server's own address.
//
// Nothing is cached: each call without an adapter list asks the platform
// afresh. The overloads that take a HostAdapterList work on that list alone.
// Connected devices are given as their MAC texts (macToString); any case.

#include "host/host_adapters.h"

#include <cstdint>
#include <string>
#include <vector>

using DeviceMacList = std::vector<std::string>;

struct NetworkInterface {
    // id 0, no name, mac "00:00:00:00:00:00".
    NetworkInterface();
    NetworkInterface(uint32_t id, std::string name, std::string mac);
    ~NetworkInterface() = default;

    void setName(const std::string& newName);

    // True when name is exactly the name of a capture interface; id and mac
    // are not compared.
    bool isValid() const;  // against the connected devices
    bool isValid(const DeviceMacList& deviceMacs) const;
    bool isValid(const HostAdapterList& adapters, const DeviceMacList& deviceMacs) const;

    // Position in the platform's adapter list, skipped adapters counted.
    uint32_t id;
    std::string name;
    // Upper-case hexadecimal bytes joined by ':'; empty when the adapter has
    // no physical address.
    std::string mac;
};

// Every adapter except those whose name contains "Local Area Connection" or
// "*", in the platform's order.
std::vector<NetworkInterface> listHostInterfaces();
std::vector<NetworkInterface> listHostInterfaces(const HostAdapterList& adapters);

// The host interfaces with a valid MAC text that is not one of deviceMacs.
std::vector<NetworkInterface> listCaptureInterfaces();  // against the connected devices
std::vector<NetworkInterface> listCaptureInterfaces(const DeviceMacList& deviceMacs);
std::vector<NetworkInterface> listCaptureInterfaces(const HostAdapterList& adapters, const DeviceMacList& deviceMacs);

// The first address of the adapter so named (the last such adapter that has
// one); "" when none matches, it has no address, or name is not UTF-8.
std::string getAdapterAddress(const std::string& name);
std::string getAdapterAddress(const HostAdapterList& adapters, const std::string& name);
// The same as getAdapterAddress, under the name the configuration check and
// the HTTP binding use.
std::string getInterfaceAddress(const std::string& name);

// The first address of a host interface that is not link-local
// ("169.254."); "localhost" when there is none.
std::string getLocalAddress();
std::string getLocalAddress(const HostAdapterList& adapters);

// [{"id":"<position in this list>","name":...,"mac":...,"capturing":"0"},...]
// without blanks.
std::string captureInterfacesToJson();  // against the connected devices
std::string captureInterfacesToJson(const DeviceMacList& deviceMacs);
std::string captureInterfacesToJson(const HostAdapterList& adapters, const DeviceMacList& deviceMacs);

// The body of GET "/getInterfaces":
// [{"id":"<position>","model":<name>,"mac":...,"capturing":"0"},...] without
// blanks.
std::string hostInterfacesToJson();
std::string hostInterfacesToJson(const HostAdapterList& adapters);
