// Starting and stopping the session: the checks in their fixed order, then
// the analyser and after it the devices; on stop the devices first, then the
// analyser.

#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/utils.h"
#include "devices/statsthread.h"
#include "peers/elasticsearch.h"
#include "peers/sentinel.h"
#include "session/ambrelsession.h"
#include "session/commandresultjson.h"
#include "session/sessioncodes.h"

#include <algorithm>
#include <thread>

namespace {

// Sentinel::start returns once the program runs or its attempts are spent;
// a slow one may still come up afterwards.
bool analyzerComesUp() {
    // Up to five checks, each after one wait, so an analyser that never appears costs five times
    // analyzerCheck, all of it while start() holds the session lock.
    for (int check = 0; check < 5; ++check) {
        std::this_thread::sleep_for(AmbrelSession::waits().analyzerCheck);
        if (Sentinel::isRunning()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Builds the reply over the session's own selection, which the two empty lists stand for. The
// command has to be in the reply before the call, because setResultMessage picks the message by
// it.
CommandReply AmbrelSession::outcome(uint32_t command, uint32_t result, uint32_t analyzerCode,
                                    const std::vector<uint32_t>& deviceResults) const {
    CommandReply reply;
    reply.command = command;
    return commandResultToJson(*this, std::move(reply), result, analyzerCode, deviceResults, "", {}, {});
}

// Runs one start attempt under the session lock, waits included, so a stop cannot slip in between
// its steps. An unknown kind launches nothing and gets a reply without JSON text.
CommandReply AmbrelSession::start(uint32_t kind) {
    const auto guard = lock();
    if (kind != StartKind_Capture && kind != StartKind_Analysis) {
        return CommandReply();
    }
    // A second start would replace nothing it could later stop: the running
    // capture keeps its devices and its analyser.
    if (isActive()) {
        CV_LOG(LogWarning, "[Start Capture] Refused because a session is running");
        // The kind serves as the command number here, so the StartKind values have to match the
        // SessionCommand ones for the message to fit.
        return outcome(kind, SessionResult_AlreadyRunning, Sentinel::AlreadyRunning);
    }
    CommandReply reply = kind == StartKind_Capture ? startCapture() : startAnalysis();
    // Only a successful start marks the session; a refused or failed one leaves the state as it
    // was. The state mutex is taken inside the session lock and just for the marking, so it is not
    // held during the waits of the start itself.
    if (reply.result_code == SessionResult_Success) {
        std::lock_guard<std::mutex> state(stateMutex_);
        markStarted(kind);
    }
    return reply;
}

// Carries out the stop whether or not a session is marked as started. The mark goes only on
// success, so after any other result the stop can be repeated.
CommandReply AmbrelSession::stop() {
    const auto guard = lock();
    CV_LOG(LogDebug, "Going to stop capture on session");
    CommandReply reply = stopCapture();
    if (reply.result_code == SessionResult_Success) {
        std::lock_guard<std::mutex> state(stateMutex_);
        markStopped();
    }
    return reply;
}

// The checks up to the folders launch nothing, so their refusals have nothing to undo and report
// the analyser as NotExecuted. From the analyser's start on, the reply carries a code that
// Sentinel returned.
CommandReply AmbrelSession::startCapture() {
    CV_LOG(LogNormal, "Start capture command received");
    if (!hasEnoughDiskSpace()) {
        CV_LOG(LogWarning, "[Start Capture] Failed because disk space is not enough");
        return outcome(SessionCommand_Start, SessionResult_LowDiskSpace, Sentinel::NotExecuted);
    }
    // Interfaces alone are enough for a capture; the device check below is then skipped.
    if (!sentinel_ || (devices_.empty() && interfaces_.empty())) {
        CV_LOG(LogWarning, "[Start Capture] Failed because we miss information or nerivo_devices for the capture");
        return outcome(SessionCommand_Start, SessionResult_InternalError, Sentinel::NotExecuted);
    }
    if (!devices_.empty() && !StatsThread::all_devices_available(devices_)) {
        CV_LOG(LogWarning, "[Start Capture] Failed because the requested nerivo_devices are not available");
        return outcome(SessionCommand_Start, SessionResult_UnavailableDevices, Sentinel::NotExecuted);
    }
    // The limit itself is still allowed: exactly kMaxCaptureDevices devices pass, one more is
    // refused.
    if (devices_.size() > kMaxCaptureDevices) {
        CV_LOG(LogWarning, "[Start Capture] Failed because too many nerivo_devices in parallel");
        return outcome(SessionCommand_Start, SessionResult_TooManyDevices, Sentinel::NotExecuted);
    }
    // The same host and port go into the analyser's --dump-flows value, so this asks the instance
    // the flows will be sent to.
    if (!elasticIsAlive(std::nullopt, std::nullopt, elasticBaseUrl(sentinel_->es_host, sentinel_->es_port))) {
        CV_LOG(LogWarning, "[Start Capture] Failed because elastic is not available at the given address. Using "
                           "remote machine with local Elastic?");
        return outcome(SessionCommand_Start, SessionResult_ElasticsearchOffline, Sentinel::NotExecuted);
    }
    if (!prepareCaptureFolders()) {
        return outcome(SessionCommand_Start, SessionResult_InternalError, Sentinel::NotExecuted);
    }

    // The text is empty when a device name, an interface name or an Elasticsearch setting holds a
    // character that would break its token.
    sentinel_->command = buildCaptureCommand();
    const Sentinel::Result started = sentinel_->start();
    // Whether the program runs is asked before the start code is looked at. If it never shows up,
    // the start fails as an internal error whatever that code says, and the code only reaches the
    // analyser part of the reply.
    if (!analyzerComesUp()) {
        Sentinel::stop();
        CV_LOG(LogWarning, "[Start Capture] Failed because Sentinel could not be started");
        return outcome(SessionCommand_Start, SessionResult_InternalError, started);
    }
    switch (started) {
    case Sentinel::InvalidCommand:
        CV_LOG(LogWarning, "[Start Capture] Failed because the Sentinel command is invalid");
        return outcome(SessionCommand_Start, SessionResult_InternalError, Sentinel::InvalidCommand);
    case Sentinel::AlreadyRunning:
        CV_LOG(LogWarning, "[Start Capture] Failed because Sentinel was already running");
        return outcome(SessionCommand_Start, SessionResult_AlreadyRunning, Sentinel::AlreadyRunning);
    case Sentinel::Error:
        CV_LOG(LogWarning, "[Start Capture] Failed because Sentinel could not be started");
        return outcome(SessionCommand_Start, SessionResult_InternalError, Sentinel::Error);
    default:
        break;
    }

    // One code per device, in the order of devices_. The result document pairs the two lists by
    // index and leaves the devices out when their lengths differ, so no device may be skipped
    // here.
    std::vector<uint32_t> deviceResults;
    for (StatsThreadInfo& device : devices_) {
        CV_LOG(LogNormal, "Starting APIs Capture for device [%s]", macToString(device.mac).c_str());
        deviceResults.push_back(StatsThread::api_start(device));
    }
    // none_of is true for an empty list, so the emptiness test keeps a capture of interfaces alone
    // from counting as failed. With two devices of which one starts, this is false: the capture
    // goes on and the other device's code shows in its entry.
    const bool noneStarted = !deviceResults.empty() &&
                             std::none_of(deviceResults.begin(), deviceResults.end(),
                                          [](uint32_t code) { return code == CommandSuccess; });
    if (noneStarted) {
        CV_LOG(LogError, "All Nerivo devices failed to start, stopping Sentinel");
        // Without a capturing device the analyser has nothing to wait for, so it is taken down
        // again. The reply then carries the code of this stop, not that of the start.
        const Sentinel::Result stopped = Sentinel::stop();
        return outcome(SessionCommand_Start, SessionResult_InternalError, stopped, deviceResults);
    }
    return outcome(SessionCommand_Start, SessionResult_Success, started, deviceResults);
}

// Needs only disk space and analyser settings: no device, folder or Elasticsearch check comes
// first. Unlike startCapture it goes by the start code alone and does not wait to see the program
// running.
CommandReply AmbrelSession::startAnalysis() {
    CV_LOG(LogNormal, "Start pcap analysys command received");
    if (!hasEnoughDiskSpace()) {
        return outcome(SessionCommand_Analyze, SessionResult_LowDiskSpace, Sentinel::NotExecuted);
    }
    if (!sentinel_) {
        return outcome(SessionCommand_Analyze, SessionResult_InternalError, Sentinel::NotExecuted);
    }
    // The command is empty when no capture file is chosen or when its name holds a quote or a line
    // break.
    sentinel_->command = buildAnalysisCommand();
    const Sentinel::Result started = sentinel_->start();
    switch (started) {
    case Sentinel::InvalidCommand:
        return outcome(SessionCommand_Analyze, SessionResult_InternalError, Sentinel::InvalidCommand);
    case Sentinel::AlreadyRunning:
        return outcome(SessionCommand_Analyze, SessionResult_AlreadyRunning, Sentinel::AlreadyRunning);
    // An analysis that never ran is no session to stop later.
    case Sentinel::Error:
        return outcome(SessionCommand_Analyze, SessionResult_InternalError, Sentinel::Error);
    default:
        return outcome(SessionCommand_Analyze, SessionResult_Success, started);
    }
}

// Stops the devices, waits, asks which still capture, and only then stops the analyser, so that it
// is still there while the devices finish.
CommandReply AmbrelSession::stopCapture() {
    CV_LOG(LogNormal, "Stop capture command received");
    // With nothing selected there is no device to ask, so only the analyser is stopped. The result
    // is an internal error even if that works, and stop() therefore leaves the session's mark
    // alone.
    if (devices_.empty() && interfaces_.empty() && Sentinel::isRunning()) {
        CV_LOG(LogWarning, "[Stop Capture] Stopping Sentinel session while missing interfaces information");
        return outcome(SessionCommand_Stop, SessionResult_InternalError, Sentinel::stop());
    }
    // These codes are only reported per device. Whether a device really stopped is decided by
    // asking it after the wait.
    std::vector<uint32_t> deviceResults;
    for (StatsThreadInfo& device : devices_) {
        deviceResults.push_back(StatsThread::api_stop(device));
    }
    CV_LOG(LogWarning, "[Stop Capture] Sleeping 1 sec before sentinel stop");
    std::this_thread::sleep_for(waits().beforeAnalyzerStop);
    // Asked only after the wait: a device that took the stop finishes its
    // file first and reports capturing until then.
    bool stillCapturing = false;
    // The loop does not end at the first hit, so each device that is still capturing gets its own
    // log line.
    for (StatsThreadInfo& device : devices_) {
        if (StatsThread::is_device_capturing(device)) {
            CV_LOG(LogError, "[Stop Capture] Failed to stop capture on Nerivo (%s)",
                   printableText(device.friendly_name).c_str());
            stillCapturing = true;
        }
    }
    // The analyser is stopped even while a device still captures; that case changes the result,
    // not this step.
    const Sentinel::Result stopped = Sentinel::stop();
    if (stopped != Sentinel::Success) {
        CV_LOG(LogWarning, "[Stop Capture] Failed to stop because sentinel kill returned error");
        return outcome(SessionCommand_Stop, stopped, stopped, deviceResults);
    }
    // The session stays active so that another stop can end the capture.
    if (stillCapturing) {
        return outcome(SessionCommand_Stop, SessionResult_DevicesStillCapturing, stopped, deviceResults);
    }
    return outcome(SessionCommand_Stop, SessionResult_Success, stopped, deviceResults);
}
