#pragma once

// Faults injected through the control channel, per device and request code:
// fail the next N requests, answer with a given number of bytes, answer with
// nothing, answer late, or run the request and close its connection after
// the first bytes of the reply (none at all: a driver side that ended right
// after it ran the request).

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace nerivo::emulator {

enum class FaultKind { Fail, ReplySize, Empty, Delay, Cut };

struct Fault {
    FaultKind kind = FaultKind::Fail;
    int remaining = 1;  // requests it still applies to; -1 for ever
    uint32_t replySize = 0;  // ReplySize: reply bytes; Cut: reply frame bytes sent
    std::chrono::milliseconds delay{0};
};

FaultKind parseFaultKind(const std::string& name);  // throws std::invalid_argument

class FaultTable {
public:
    // deviceId 0 applies to every device (and to enumeration and the wait).
    void set(uint32_t deviceId, uint32_t code, Fault fault);
    void clear();
    // The fault that applies to this request, counted as used.
    std::optional<Fault> take(uint32_t deviceId, uint32_t code);

private:
    std::mutex mutex_;
    std::map<std::pair<uint32_t, uint32_t>, Fault> faults_;
};

}  // namespace nerivo::emulator
