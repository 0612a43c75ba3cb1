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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nerivo::emulator {

constexpr size_t kEventRecordSize = 4108;
using EventRecord = std::array<uint8_t, kEventRecordSize>;

enum class EventType : uint32_t { Message = 1, Arrival = 2, Removal = 3, DiskDump = 4 };

EventRecord makeArrivalRecord(EventType type, uint32_t subjectId);
EventRecord makeMessageRecord(uint32_t deviceId, const std::u16string& text, bool terminate);
EventRecord makeDiskDumpRecord(uint32_t deviceId, bool running, uint64_t status);

class EventHub {
public:
    // Queues an event for every known client, then tells the listener.
    void post(const EventRecord& record);

    // Called after every post, outside the queues' lock (wakes the waits).
    void setListener(std::function<void()> listener);

    // Makes a client known, so that it receives later events.
    void registerClient(uint64_t token);

    // The client has just learnt which devices are present: queued arrivals,
    // and removals of devices present again, would only repeat or contradict
    // that. Removals of absent devices and every other event stay queued.
    void settleAfterEnumeration(uint64_t token, const std::vector<uint32_t>& present);

    // Takes the client's next event off its queue; a waiter that then cannot
    // deliver it hands it back with putBack(), so it goes to the client's
    // next wait. Taking first keeps two overlapping waits of one client from
    // delivering the same event.
    std::optional<EventRecord> tryTake(uint64_t token);
    std::optional<EventRecord> take(uint64_t token, std::chrono::milliseconds timeout);
    void putBack(uint64_t token, const EventRecord& record);
    // Forgets what is queued for the client (a driver that lost its queues).
    void dropQueued(uint64_t token);

    // Wakes every waiter for good (shutdown).
    void close();
    bool closed() const;

private:
    static constexpr size_t kMaxQueued = 4096;
    // One copy of a record, however many clients it is queued for.
    using SharedRecord = std::shared_ptr<const EventRecord>;

    void notify();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint64_t, std::deque<SharedRecord>> queues_;
    std::mutex listenerMutex_;
    std::function<void()> listener_;
    bool closed_ = false;
};

// Type and subject id of a record (offsets 4 and 12).
EventType eventTypeOf(const EventRecord& record);
uint32_t eventSubjectOf(const EventRecord& record);

}  // namespace nerivo::emulator
