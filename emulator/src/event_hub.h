#pragma once

// Device events (arrival, removal, message, disk-dump status) as the driver
// queues them: every client that waits for events has its own queue, keyed by
// the token its requests carry, so every client process sees every event.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace nerivo::emulator {

constexpr size_t kEventRecordSize = 4108;
using EventRecord = std::array<uint8_t, kEventRecordSize>;

enum class EventType : uint32_t { Message = 1, Arrival = 2, Removal = 3, DiskDump = 4 };

EventRecord makeArrivalRecord(EventType type, uint32_t subjectId);
EventRecord makeMessageRecord(uint32_t deviceId, const std::u16string& text, bool terminate);
EventRecord makeDiskDumpRecord(uint32_t deviceId, bool running, uint64_t status);

class EventHub {
public:
    // Queues an event for every known client.
    void post(const EventRecord& record);

    // Makes a client known, so that it receives later events.
    void registerClient(uint64_t token);

    // Drops what is queued for the client (a wait that failed because no
    // device is present: the client enumerates again anyway).
    void clearClient(uint64_t token);

    // Waits up to `timeout` for the client's next event and takes it off the
    // queue; a waiter that then cannot deliver it hands it back with
    // putBack(), so it goes to the client's next wait. Taking first keeps two
    // overlapping waits of one client from delivering the same event.
    std::optional<EventRecord> take(uint64_t token, std::chrono::milliseconds timeout);
    void putBack(uint64_t token, const EventRecord& record);

    // Wakes every waiter for good (shutdown).
    void close();
    bool closed() const;

private:
    static constexpr size_t kMaxQueued = 4096;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint64_t, std::deque<EventRecord>> queues_;
    bool closed_ = false;
};

}  // namespace nerivo::emulator
