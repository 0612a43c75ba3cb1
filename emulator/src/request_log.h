#pragma once

// What every request carried and how it was answered, for tests that check
// the library's wire bytes.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace nerivo::emulator {

struct LoggedRequest {
    uint64_t sequence = 0;
    uint32_t code = 0;
    bool hasId = false;
    uint32_t deviceId = 0;
    std::vector<uint8_t> input;  // the payload after the device id
    uint32_t capacity = 0;
    bool failed = false;
    uint32_t returned = 0;
    // Why a strict rule refused the request (empty: not refused), so a test
    // tells a library fault from a device failure.
    std::string refusal;
};

class RequestLog {
public:
    uint64_t append(LoggedRequest entry);
    // Entries with a sequence number >= since, oldest first.
    nlohmann::json entriesSince(uint64_t since) const;
    void clear();
    uint64_t nextSequence() const;

private:
    static constexpr size_t kMaxEntries = 200000;

    mutable std::mutex mutex_;
    std::deque<LoggedRequest> entries_;
    uint64_t next_ = 1;
};

}  // namespace nerivo::emulator
