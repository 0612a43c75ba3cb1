#pragma once

// The server's capture session: what the dashboard selected to capture or
// analyse (devices, host interfaces, analyser settings, an uploaded file),
// when the session last started and stopped, and whether it runs. One lives
// for the whole server process; others are read back from the database's
// Session rows.

#include "devices/statsthreadinfo.h"
#include "firmware/firmwarestash.h"
#include "host/networkinterface.h"
#include "index/user.h"
#include "session/analyzer_command_context.h"
#include "session/commandreply.h"
#include "session/sessionrecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The analyser's settings. Shared: replacing the server's settings must not
// free the ones a running session still uses.
class Sentinel;
class FirmwareStash;
class NerivoFirmwareUpdater;

class AmbrelSession {
public:
    // Inactive, no user, times 0, timezone "N/A", nothing selected.
    AmbrelSession();
    // From a Session row. A user id of 0 or more is looked up in the User
    // table through a connection of its own; no such user leaves none.
    AmbrelSession(std::string uuid, bool is_active, int32_t user_id, uint64_t start_ts, uint64_t end_ts,
                  std::string timezone);
    ~AmbrelSession();
    AmbrelSession(const AmbrelSession&) = delete;
    AmbrelSession& operator=(const AmbrelSession&) = delete;

    const std::string& uuid() const { return uuid_; }
    // Never waits for a running start or stop: while one runs, the state
    // before it. A session started for an analysis ends when its analyser
    // has ended.
    bool isActive() const;
    const std::optional<User>& user() const { return user_; }
    // Seconds since the Unix epoch of the last start and stop (or the end of
    // the analysis).
    uint64_t startTs() const;
    uint64_t endTs() const;
    const std::string& timezone() const { return timezone_; }
    // The selection as the operation in progress sees it: for the session's
    // own operations and for what runs under lock().
    const std::vector<StatsThreadInfo>& devices() const { return devices_; }
    const std::vector<NetworkInterface>& interfaces() const { return interfaces_; }
    const std::shared_ptr<Sentinel>& sentinel() const { return sentinel_; }
    const std::string& captureFile() const { return capture_file_; }

    // Holds the session for one operation; when the outermost one ends, the
    // selection it left is what the status queries see from then on.
    class Operation {
    public:
        explicit Operation(const AmbrelSession& session);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        const AmbrelSession& session_;
        std::unique_lock<std::recursive_mutex> lock_;
    };
    // One session operation at a time: every command that starts, stops or
    // uses the selection, and every setter, holds this lock for its whole
    // length. A request holds it across its setters and its command, so no
    // other request changes the selection in between. Status queries never
    // take it. Lock order: this lock first, then the firmware updater's,
    // then the device mutex.
    Operation lock() const;

    // Each replaces the whole previous selection of its kind.
    void setDevices(std::vector<StatsThreadInfo> devices);
    void setInterfaces(std::vector<NetworkInterface> interfaces);
    void setSentinel(std::shared_ptr<Sentinel> sentinel);
    void setCaptureFile(std::string path);

    // The analysis program's command lines for a capture of the selected
    // devices and interfaces, and for an analysis of the capture file. ""
    // when there are no analyser settings or nothing to read, and when a
    // name or setting holds a character its token cannot carry.
    std::string buildCaptureCommand() const;
    std::string buildCaptureCommand(const AnalyzerCommandContext& context) const;
    std::string buildAnalysisCommand() const;
    std::string buildAnalysisCommand(const AnalyzerCommandContext& context) const;

    // --- device commands ---

    // A fresh read of the connected device with this MAC text, compared
    // byte for byte with macToString. NerivoMissingException when no
    // connected device has it.
    StatsThreadInfo getDeviceInfo(const std::string& macText) const;

    // Each answers with the command-result document, the command's own
    // result document inside; the session's devices and interfaces are
    // listed, not used. A device that is not connected raises
    // NerivoMissingException where the command reads it afresh.
    CommandReply restartDevices(const StatsThreadInfo& device) const;
    // Writes the record's features and port settings and stores them in the
    // device, which is restarted when its firmware mode changes. reply
    // gives the fields the command does not set.
    CommandReply saveDevices(CommandReply reply, const StatsThreadInfo& device) const;
    // Saves the device with the default port settings and no loopback.
    CommandReply restoreDevices(const StatsThreadInfo& device) const;
    // From SNTP for that source, else the time the record carries; the
    // Manual source is refused, as a request carries no time.
    CommandReply setDeviceTime(const StatsThreadInfo& device) const;
    // Refused while any device captures. Otherwise starts the catalogue
    // entry of the device's own type with the name and versions requested,
    // whose file and type then complete requested.
    CommandReply updateFirmware(const StatsThreadInfo& device, FirmwareInfo& requested,
                                const std::unordered_map<int32_t, FirmwareInfo>& catalogue,
                                NerivoFirmwareUpdater& updater) const;

    // Whole seconds since the Unix epoch by the system clock.
    static uint64_t currentSeconds();

    // --- capture start and stop ---

    enum StartKind : uint32_t { StartKind_Capture = 0, StartKind_Analysis = 1 };
    // A capture of the selected devices and interfaces, or an analysis of
    // the capture file; a success makes the session active from now, an
    // analysis only while its analyser runs. While the session is active,
    // nothing is checked or started: the answer is "still running" (3, 3).
    // Another kind answers a default reply.
    CommandReply start(uint32_t kind);
    // Stops the selected devices and the analyser; a success makes the
    // session idle from now. A device that goes on capturing answers 5 and
    // leaves the session active.
    CommandReply stop();

    // Room for a capture on the volume the devices write to (the capture
    // folder): free space of at least 5 % of the volume or 2^31 bytes.
    bool hasEnoughDiskSpace() const;
    static bool isEnoughDiskSpace(int64_t available, int64_t total);
    // Makes each selected device's dated folder. False, before anything is
    // made, for a friendly name that is more than one folder name, and for
    // two devices that would write the same file.
    bool prepareCaptureFolders() const;

    // Test seams: the free and total bytes of a folder's volume (-1 when
    // unknown; null: the file system's own figures), and the session's own
    // waits.
    struct DiskSpace {
        int64_t available;
        int64_t total;
    };
    using DiskSpaceProbe = std::function<DiskSpace(const std::string& folder)>;
    static void setDiskSpaceProbe(DiskSpaceProbe probe);
    struct Waits {
        // Between the checks whether the analyser came up after its start.
        std::chrono::milliseconds analyzerCheck{1000};
        // Between the devices' stop and the analyser's.
        std::chrono::milliseconds beforeAnalyzerStop{1000};
    };
    static void setWaits(const Waits& waits);
    static Waits waits();

    // The HTTP status and general message of the reply's outcome; an outcome
    // without an entry leaves both as they are.
    void setResultMessage(CommandReply& reply) const;

    // Status queries: they change nothing on the devices, and never wait
    // for a session operation (a start may take many seconds); they see the
    // selection the last finished operation left. Each device operation
    // takes the device mutex for its own length only, and none of them is
    // held while the updater is asked (the updater's lock comes first).
    //
    // The device status document of every connected device, read afresh.
    CommandReply getDevices() const;
    // "devices":[...] (a member, without braces): identity with the
    // manager's alias, whether it captures, its capture statistics.
    std::string getDevicesStatus() const;
    // "analyzer": {"running","error","message"} (a member).
    std::string analyzerStatusToJson() const;
    // {devices, analyzer, "firmware_updates", "interfaces"}.
    std::string getCaptureMachineStatus(NerivoFirmwareUpdater& updater) const;
    // The update status of the device being flashed; "" when none is.
    std::string flashStatusText(NerivoFirmwareUpdater& updater) const;
    CommandReply getAvailability(NerivoFirmwareUpdater& updater) const;
    CommandReply getFirmwares(const FirmwareStash& catalogue) const;
    CommandReply getFirmwareUpdateStatus(NerivoFirmwareUpdater& updater, const StatsThreadInfo& device) const;
    // The last stored session, else this one.
    CommandReply getLastSession() const;
    SessionRecord toSessionRecord() const;

private:
    // The reply of a device command: 200 or 500 by success, the analyser
    // not involved.
    CommandReply deviceCommandReply(CommandReply reply, uint32_t command, bool success, const std::string& message,
                                    const std::string& commandResult) const;

    CommandReply startCapture();
    CommandReply startAnalysis();
    CommandReply stopCapture();
    // commandResultToJson over the session's own devices and interfaces,
    // without a "command_result".
    CommandReply outcome(uint32_t command, uint32_t result, uint32_t analyzerCode,
                         const std::vector<uint32_t>& deviceResults = {}) const;

    // What the status queries read.
    struct Selection {
        std::vector<StatsThreadInfo> devices;
        std::vector<NetworkInterface> interfaces;
        std::string capture_file;
    };
    Selection publishedSelection() const;
    // A status query's command-result document, over the published
    // selection.
    CommandReply statusReply(CommandReply reply, const std::string& commandResult) const;
    // The caller holds stateMutex_. An analysis session whose analyser has
    // ended becomes idle, from the analyser's end.
    void settleLocked() const;
    // The caller holds stateMutex_: the state after a successful start or
    // stop.
    void markStarted(uint32_t kind);
    void markStopped();

    // Held for whole operations; depth_ counts the nested holds.
    mutable std::recursive_mutex mutex_;
    mutable int depth_ = 0;
    // Held only for moments: the state and the published selection.
    mutable std::mutex stateMutex_;
    std::string uuid_;
    mutable uint8_t is_active_ = 0;
    std::optional<User> user_;
    uint64_t start_ts_ = 0;
    mutable uint64_t end_ts_ = 0;
    // The analyser run an active analysis session lasts for.
    mutable std::optional<uint64_t> analysisRun_;
    mutable Selection published_;
    std::string timezone_ = "N/A";
    std::vector<StatsThreadInfo> devices_;
    std::vector<NetworkInterface> interfaces_;
    std::shared_ptr<Sentinel> sentinel_;
    std::string capture_file_;
};
