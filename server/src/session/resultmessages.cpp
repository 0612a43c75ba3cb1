// The HTTP status and general message of each outcome of a session command.

#include "session/ambrelsession.h"
#include "peers/sentinel.h"
#include "session/sessioncodes.h"

#include <array>

namespace {

// Stands where a command is not expected to end with that outcome.
constexpr char kUnhandled[] = "Unhandled behavior";

// One row of the table below, found by its code. The position in messages is the command number
// for the first three and 3 for all the rest.
struct Outcome {
    uint32_t code;
    uint32_t httpStatus;
    // Messages of the start, analyze and stop commands and of every other
    // command; null keeps the message the command set.
    std::array<const char*, 4> messages;
};

constexpr char kNeedsAdministrator[] =
    "In order to use Network Interfaces, please run Ambrel as administrator and try again";
constexpr char kUnavailableDevices[] =
    "Unable to start a capture in unavailable nerivo_devices (check your device connection)";
constexpr char kCapturingDuringUpdate[] =
    "It is impossible to start a firmware update if any device is currently capturing";

// The size has to follow the rows: a row too many does not compile, while a missing one would
// leave a zeroed entry with code 0, status 0 and no messages. The first row with a matching code
// wins, so each code belongs here once.
const std::array<Outcome, 9> kOutcomes = {{
    {SessionResult_Success, 200,
     {"Correctly started capture", "Correctly started analysis", "Correctly stopped capture", nullptr}},
    {SessionResult_InternalError, 500,
     {"Unable to start capture, internal problems", "Unable to start capture analysis, internal problems",
      "Unable to stop capture, internal problems", nullptr}},
    {SessionResult_NeedsAdministrator, 401, {kNeedsAdministrator, kUnhandled, kNeedsAdministrator, kUnhandled}},
    {SessionResult_AlreadyRunning, 503,
     {"Cannot start capture, it is still running", "Unable to start capture analysis, another capture is running",
      kUnhandled, nullptr}},
    {SessionResult_AlreadyStopped, 503,
     {"Unhandled behavior for start command", kUnhandled, "Cannot stop capture, it is already stopped", kUnhandled}},
    {SessionResult_DevicesStillCapturing, 200,
     {"Unhandled behavior for start command", kUnhandled,
      "Correctly stopped the selected nerivo_devices, however the capture didn't stop completely because there are "
      "still nerivo_devices capturing",
      kUnhandled}},
    {SessionResult_LowDiskSpace, 507,
     {"Low disk space, cannot start capture", kUnhandled, "Unhandled behavior for stop command", kUnhandled}},
    {SessionResult_UnavailableDevices, 503,
     {kUnavailableDevices, kUnavailableDevices, kUnavailableDevices, kUnavailableDevices}},
    {SessionResult_CapturingDuringFirmwareUpdate, 400,
     {kCapturingDuringUpdate, kCapturingDuringUpdate, kCapturingDuringUpdate, kCapturingDuringUpdate}},
}};

}  // namespace

// Fills in only the status and the message, from the result code and command already in the reply.
// A code that has neither a branch nor a row leaves both as they came, which for a fresh reply is
// 200 and an empty message.
void AmbrelSession::setResultMessage(CommandReply& reply) const {
    // These two carry a number or an address, so they are not in the table.
    if (reply.result_code == SessionResult_TooManyDevices) {
        reply.http_status = 400;
        // The number comes from the constant that startCapture checks, so text and limit cannot
        // drift apart.
        reply.message = "Trying to run a capture in too many nerivo_devices simultaneously, maximum " +
                        std::to_string(kMaxCaptureDevices) + " nerivo_devices allowed";
        return;
    }
    if (reply.result_code == SessionResult_ElasticsearchOffline) {
        // With host "localhost" and port "9200" the message names "localhost:9200".
        reply.http_status = 503;
        // Without analyser settings there is no instance to name.
        const std::string address = sentinel_ ? sentinel_->es_host + ":" + sentinel_->es_port : "";
        reply.message = "Unable to run a capture. Elasticsearch from capture machine at " + address +
                        " is offline. Use another Elasticsearch Instance";
        return;
    }
    for (const Outcome& outcome : kOutcomes) {
        if (outcome.code != reply.result_code) {
            continue;
        }
        reply.http_status = outcome.httpStatus;
        // This needs start, analyze and stop to be numbered 0, 1 and 2, in the order of the
        // columns. Any higher command takes index 3, which also keeps the access inside the array.
        const char* message = outcome.messages[reply.command <= SessionCommand_Stop ? reply.command : 3];
        // A device command that succeeds finds null in column 3 and keeps the message it set
        // beforehand, while a stop that succeeds gets "Correctly stopped capture". The status is
        // taken from the row in both cases.
        if (message) {
            reply.message = message;
        }
        return;
    }
}
