#pragma once

// Parsers of the device-command requests. Each reads one JSON body, finds
// the device it names among the connected devices and fills the caller's
// records. None raises: an error (a body that is not JSON, a missing or
// mistyped member, an unknown model or time-source text, a device that is
// not connected) is logged with the parser's own line and answered with
// false, after which the records may hold a partial result.

#include "firmware/firmwarestash.h"
#include "requests/parsedrequest.h"
#include "session/ambrelsession.h"

#include <string>
#include <vector>

// {"device": {"mac", "model"?, "friendly_name"?}}: the device, read afresh,
// into device and appended to the request.
bool parseFirmwareUpdateStatusRequest(ParsedRequest& request, const AmbrelSession& session, StatsThreadInfo& device,
                                      const std::string& body);

// The same document, body read up to its first NUL. The MAC text may use
// upper-case digits and one-digit groups. The request is not touched.
bool parseRestartDeviceRequest(const AmbrelSession& session, StatsThreadInfo& device, const std::string& body);

// {"device": {..., "device_features", "port_control"?}}: the device read
// afresh with the settings to change, appended to the request and to
// toSave. True when the request then has a device.
bool parseSaveNerivoRequest(ParsedRequest& request, const AmbrelSession& session, std::vector<StatsThreadInfo>& toSave,
                            const std::string& body);

// {"device": {..., "timing_source"}}: the device read afresh with the time
// source into its timing_time, appended to the request.
bool parseSetDeviceTimeRequest(ParsedRequest& request, const AmbrelSession& session, StatsThreadInfo& device,
                               const std::string& body);

// {"device": {...}, "firmware": {"firmware_name"?, "sw_firmware_version",
// "hw_firmware_version"}}: device gets only the handle and MAC, firmware
// the name and versions asked for; the device is appended to the request.
bool parseUpdateNerivoFirmwareRequest(ParsedRequest& request, StatsThreadInfo& device, FirmwareInfo& firmware,
                                      const std::string& body);

// {"target": text}: the text; "" on any error.
std::string parseSearchTarget(const std::string& body);
