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

void AmbrelSession::setDevices(std::vector<StatsThreadInfo> devices) {
    devices_ = std::move(devices);
}

void AmbrelSession::setInterfaces(std::vector<NetworkInterface> interfaces) {
    interfaces_ = std::move(interfaces);
}

void AmbrelSession::setSentinel(std::shared_ptr<Sentinel> sentinel) {
    sentinel_ = std::move(sentinel);
}

void AmbrelSession::setCaptureFile(std::string path) {
    capture_file_ = std::move(path);
}

uint64_t AmbrelSession::currentSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec);
}
