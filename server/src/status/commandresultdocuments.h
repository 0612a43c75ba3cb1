#pragma once

// The "command_result" documents of the four device commands: the devices
// the command concerned and, when it has something to say, its result.

#include "devices/statsthreadinfo.h"
#include "session/commandresults.h"

#include <string>
#include <vector>

// {"devices": [...], "restart_nerivo": {"message", "success"}}
std::string restartResultToJson(const std::vector<StatsThreadInfo>& devices, const DeviceCommandResults& results);
// {"devices": [...], "restore_device": {...}}
std::string restoreResultToJson(const std::vector<StatsThreadInfo>& devices, const DeviceCommandResults& results);
// {"devices": [...], "save_nerivo": {...}}
std::string saveResultToJson(const std::vector<StatsThreadInfo>& devices, const DeviceCommandResults& results);
// {"devices": [...], "set_device_time": {...}}
std::string setDeviceTimeResultToJson(const std::vector<StatsThreadInfo>& devices,
                                      const DeviceCommandResults& results);
