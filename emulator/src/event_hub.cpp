/*
 * Builds fixed-size event records with little-endian fields and hands them to one queue per client
 * token. post() adds a shared copy to each known queue, then wakes the blocked take() calls and
 * runs the listener. The queues and the closed flag share one mutex; the listener has its own,
 * taken only after the first is released, so a listener may call tryTake().
 */
#include "event_hub.h"

#include <algorithm>
#include <cstring>

namespace nerivo::emulator {

namespace {

void putU32(EventRecord& record, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t u32At(const EventRecord& record, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    }
    return value;
}

}  // namespace

EventRecord makeArrivalRecord(EventType type, uint32_t subjectId) {
    // Bytes 0 to 3, the device id in message and disk-dump records, stay zero here; the id goes to
    // offset 12.
    EventRecord record{};
    putU32(record, 4, static_cast<uint32_t>(type));
    putU32(record, 12, subjectId);
    return record;
}

EventRecord makeMessageRecord(uint32_t deviceId, const std::u16string& text, bool terminate) {
    EventRecord record{};
    putU32(record, 0, deviceId);
    putU32(record, 4, static_cast<uint32_t>(EventType::Message));
    // (4108 - 12) / 2 gives 2048 UTF-16 units. With terminate set, at most 2047 are copied and the
    // zeroed record supplies the final zero; without it, a text of 2048 units or more fills the
    // record to its end.
    constexpr size_t kMaxUnits = (kEventRecordSize - 12) / 2;
    size_t units = std::min(text.size(), terminate ? kMaxUnits - 1 : kMaxUnits);
    for (size_t i = 0; i < units; ++i) {
        record[12 + 2 * i] = static_cast<uint8_t>(text[i]);
        record[13 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
    }
    return record;
}

EventRecord makeDiskDumpRecord(uint32_t deviceId, bool running, uint64_t status) {
    EventRecord record{};
    putU32(record, 0, deviceId);
    putU32(record, 4, static_cast<uint32_t>(EventType::DiskDump));
    putU32(record, 12, running ? 1 : 0);
    for (size_t i = 0; i < 8; ++i) {
        record[16 + i] = static_cast<uint8_t>(status >> (8 * i));
    }
    return record;
}

EventType eventTypeOf(const EventRecord& record) { return static_cast<EventType>(u32At(record, 4)); }

// An id only for arrivals and removals: offset 12 holds the running flag in a disk-dump record and
// the start of the text in a message.
uint32_t eventSubjectOf(const EventRecord& record) { return u32At(record, 12); }

void EventHub::post(const EventRecord& record) {
    auto shared = std::make_shared<const EventRecord>(record);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [token, queue] : queues_) {
            if (queue.size() >= kMaxQueued) {
                // A full queue loses its oldest event, but never a removal:
                // a client that missed one would list a device for ever.
                auto victim = std::find_if(queue.begin(), queue.end(), [](const SharedRecord& queued) {
                    return eventTypeOf(*queued) != EventType::Removal;
                });
                // If all queued events are removals, the oldest of them goes after all, which
                // keeps the queue bounded.
                queue.erase(victim == queue.end() ? queue.begin() : victim);
            }
            queue.push_back(shared);
        }
    }
    notify();
}

void EventHub::setListener(std::function<void()> listener) {
    // Waits for a listener call in progress. The mutex is not recursive, so a listener must not
    // call setListener(), post(), putBack() or close().
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener_ = std::move(listener);
}

// The listener runs under its own lock, so that once setListener() has
// replaced it no post calls the old one any more.
void EventHub::notify() {
    // All clients share one condition variable, so every waiter is woken and checks its own queue.
    changed_.notify_all();
    std::lock_guard<std::mutex> lock(listenerMutex_);
    if (listener_) {
        listener_();
    }
}

void EventHub::registerClient(uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Leaves the queue of a client already known as it is.
    queues_.try_emplace(token);
}

void EventHub::dropQueued(uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_[token].clear();
}

void EventHub::settleAfterEnumeration(uint64_t token, const std::vector<uint32_t>& present) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& queue = queues_[token];
    // With devices 1 and 3 present, a queued arrival of 3 and removal of 3 go, while a removal of
    // 2 and any message stay in their order.
    auto superseded = [&](const SharedRecord& queued) {
        const EventType type = eventTypeOf(*queued);
        if (type == EventType::Arrival) {
            return true;
        }
        return type == EventType::Removal &&
               std::find(present.begin(), present.end(), eventSubjectOf(*queued)) != present.end();
    };
    queue.erase(std::remove_if(queue.begin(), queue.end(), superseded), queue.end());
}

std::optional<EventRecord> EventHub::tryTake(uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto queue = queues_.find(token);
    // An unknown token gets no queue here, unlike in take(). Once closed, the hub gives out
    // nothing, even if events are queued.
    if (closed_ || queue == queues_.end() || queue->second.empty()) {
        return std::nullopt;
    }
    EventRecord record = *queue->second.front();
    queue->second.pop_front();
    return record;
}

std::optional<EventRecord> EventHub::take(uint64_t token, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The reference stays valid while the wait releases the lock: map nodes do not move, and no
    // queue is ever removed from the map.
    auto& queue = queues_[token];
    changed_.wait_for(lock, timeout, [&] { return closed_ || !queue.empty(); });
    if (closed_ || queue.empty()) {
        return std::nullopt;
    }
    EventRecord record = *queue.front();
    queue.pop_front();
    return record;
}

void EventHub::putBack(uint64_t token, const EventRecord& record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Goes to the front, ahead of the events queued since it was taken.
        queues_[token].push_front(std::make_shared<const EventRecord>(record));
    }
    notify();
}

void EventHub::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Nothing sets this back, so later waits return empty at once.
        closed_ = true;
    }
    notify();
}

bool EventHub::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace nerivo::emulator
