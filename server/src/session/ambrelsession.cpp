#include "session/ambrelsession.h"

#include "index/ambreldatabase.h"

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

std::unique_lock<std::recursive_mutex> AmbrelSession::lock() const { return std::unique_lock<std::recursive_mutex>(mutex_); }

void AmbrelSession::setDevices(std::vector<StatsThreadInfo> devices) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    devices_ = std::move(devices);
}

void AmbrelSession::setInterfaces(std::vector<NetworkInterface> interfaces) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    interfaces_ = std::move(interfaces);
}

void AmbrelSession::setSentinel(std::shared_ptr<Sentinel> sentinel) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    sentinel_ = std::move(sentinel);
}

void AmbrelSession::setCaptureFile(std::string path) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    capture_file_ = std::move(path);
}

uint64_t AmbrelSession::currentSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec);
}
