#pragma once

// The device status document of GET "/getNerivos", and the device identity
// and interface lists the result documents share with it.

#include "devices/statsthreadinfo.h"
#include "host/networkinterface.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// {"definitions": {...}, "devices": [...] or null}. Throws when a device's
// time source, timestamp moment or SFP option flag has no text, and when a
// text from a device is not UTF-8: no partial document is ever returned.
// Written directly, the same bytes as documentText(deviceListDocument(...)).
std::string devicesToJson(const std::vector<StatsThreadInfo>& devices);
// The same document as a tree.
nlohmann::json deviceListDocument(const std::vector<StatsThreadInfo>& devices);

// The text of a server JSON document: indented by four blanks, non-ASCII
// written as it is, invalid UTF-8 an error (nlohmann::json::type_error).
// expectedSize, when known, is room made for the text beforehand.
std::string documentText(const nlohmann::json& document, size_t expectedSize = 0);

void writeDefinitions(nlohmann::json& document);
// "model", "model_id", "mac", "friendly_name".
void writeDeviceIdentity(nlohmann::json& object, const StatsThreadInfo& info);
void appendDeviceIdentities(nlohmann::json& array, const std::vector<StatsThreadInfo>& devices);
void appendInterfaces(nlohmann::json& array, const std::vector<NetworkInterface>& interfaces);

// The model name of a device type. A type the table does not name is listed
// as "Unknown" rather than hiding every other device of the list.
std::string deviceModelText(uint32_t type);
std::string usbSpeedText(uint8_t speed);
