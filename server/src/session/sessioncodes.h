#pragma once

// Which command of the capture session a reply answers, and how it ended.

#include <cstdint>
#include <string>

enum SessionCommand : uint32_t {
    SessionCommand_Start = 0,
    SessionCommand_Analyze = 1,
    SessionCommand_Stop = 2,
    SessionCommand_RestartDevice = 3,
    SessionCommand_GetDevices = 4,
    SessionCommand_SaveDevices = 5,
    SessionCommand_SetDeviceTime = 6,
    SessionCommand_UpdateFirmware = 7,
    SessionCommand_FirmwareUpdateStatus = 8,
    SessionCommand_RestoreDevice = 9,
    SessionCommand_GetAvailability = 10,
    // Has no name of its own: written "unknown".
    SessionCommand_GetLastSession = 11,
};

// The "command" text of a reply; "unknown" for a value without a name.
std::string sessionCommandName(uint32_t command);

enum SessionResult : uint32_t {
    SessionResult_Success = 0,
    SessionResult_InternalError = 1,
    SessionResult_NeedsAdministrator = 2,
    SessionResult_AlreadyRunning = 3,
    SessionResult_AlreadyStopped = 4,
    SessionResult_DevicesStillCapturing = 5,
    SessionResult_LowDiskSpace = 6,
    SessionResult_UnavailableDevices = 8,
    SessionResult_TooManyDevices = 9,
    SessionResult_ElasticsearchOffline = 10,
    SessionResult_CapturingDuringFirmwareUpdate = 14,
};

// At most this many devices capture at once.
inline constexpr uint32_t kMaxCaptureDevices = 6;
