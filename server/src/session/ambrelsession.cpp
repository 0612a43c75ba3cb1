/*
 * Guards the session's selection and its run state with two locks. Setters change the working
 * selection under the recursive operation lock, and the release of the outermost hold copies it
 * into published_ under stateMutex_. The readers of times, activity and the published selection
 * take only stateMutex_, so they never wait for an operation. No timer ends an analysis: isActive,
 * endTs and markStarted call settleLocked, which notices that the run has ended.
 */
#include "session/ambrelsession.h"

#include "core/configuration.h"
#include "index/ambreldatabase.h"
#include "peers/sentinel.h"

#include <algorithm>

#include <time.h>

AmbrelSession::AmbrelSession() = default;

AmbrelSession::AmbrelSession(std::string uuid, bool is_active, int32_t user_id, uint64_t start_ts, uint64_t end_ts,
                             std::string timezone)
    : uuid_(std::move(uuid)),
      is_active_(is_active ? 1 : 0),
      start_ts_(start_ts),
      end_ts_(end_ts),
      timezone_(std::move(timezone)) {
    if (user_id >= 0) {
        AmbrelDatabase database;
        user_ = database.readUser(static_cast<uint32_t>(user_id));
        database.close();
    }
}

AmbrelSession::~AmbrelSession() = default;

AmbrelSession::Operation::Operation(const AmbrelSession& session) : session_(session), lock_(session.mutex_) {
    ++session_.depth_;
}

AmbrelSession::Operation::~Operation() {
    // With lock() held around setDevices, depth_ goes 1, 2, 1 and nothing is published until the
    // outer hold brings it to 0. lock_ is destroyed after this body, so mutex_ still protects the
    // copy.
    if (--session_.depth_ > 0) {
        return;
    }
    std::lock_guard<std::mutex> state(session_.stateMutex_);
    session_.published_ = {session_.devices_, session_.interfaces_, session_.capture_file_};
}

AmbrelSession::Operation AmbrelSession::lock() const { return Operation(*this); }

void AmbrelSession::setDevices(std::vector<StatsThreadInfo> devices) {
    const auto guard = lock();
    devices_ = std::move(devices);
}

void AmbrelSession::setInterfaces(std::vector<NetworkInterface> interfaces) {
    const auto guard = lock();
    interfaces_ = std::move(interfaces);
}

void AmbrelSession::setSentinel(std::shared_ptr<Sentinel> sentinel) {
    const auto guard = lock();
    sentinel_ = std::move(sentinel);
}

void AmbrelSession::setCaptureFile(std::string path) {
    const auto guard = lock();
    capture_file_ = std::move(path);
}

AmbrelSession::Selection AmbrelSession::publishedSelection() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    return published_;
}

bool AmbrelSession::isActive() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    settleLocked();
    return is_active_ != 0;
}

uint64_t AmbrelSession::startTs() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    return start_ts_;
}

uint64_t AmbrelSession::endTs() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    settleLocked();
    return end_ts_;
}

void AmbrelSession::settleLocked() const {
    if (!is_active_ || !analysisRun_) {
        return;
    }
    const std::optional<std::chrono::system_clock::time_point> ended = Sentinel::runEnd(*analysisRun_);
    if (!ended) {
        return;
    }
    // Negative times count as 0 before the unsigned cast, which would otherwise make them huge.
    // With start_ts_ 1000, an end at 998 gives 1000 and an end at 1005 gives 1005.
    const auto endSeconds = std::chrono::duration_cast<std::chrono::seconds>(ended->time_since_epoch()).count();
    // An analysis done before its start was answered ends as it starts.
    end_ts_ = std::max(start_ts_, static_cast<uint64_t>(std::max<int64_t>(endSeconds, 0)));
    is_active_ = 0;
    analysisRun_.reset();
    CV_LOG(LogNormal, "Analysis finished, the session is idle");
}

void AmbrelSession::markStarted(uint32_t kind) {
    is_active_ = 1;
    end_ts_ = 0;
    start_ts_ = currentSeconds();
    // A capture runs until its stop, whatever its analyser does.
    if (kind == StartKind_Analysis) {
        analysisRun_ = Sentinel::latestRun();
    } else {
        analysisRun_.reset();
    }
    // Must come after start_ts_ and analysisRun_ are set, since it reads both; a very short
    // analysis may already have ended here.
    settleLocked();
}

void AmbrelSession::markStopped() {
    end_ts_ = currentSeconds();
    is_active_ = 0;
    analysisRun_.reset();
}

uint64_t AmbrelSession::currentSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec);
}
