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

}  // namespace

EventRecord makeArrivalRecord(EventType type, uint32_t subjectId) {
    EventRecord record{};
    putU32(record, 4, static_cast<uint32_t>(type));
    putU32(record, 12, subjectId);
    return record;
}

EventRecord makeMessageRecord(uint32_t deviceId, const std::u16string& text, bool terminate) {
    EventRecord record{};
    putU32(record, 0, deviceId);
    putU32(record, 4, static_cast<uint32_t>(EventType::Message));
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

void EventHub::post(const EventRecord& record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [token, queue] : queues_) {
            if (queue.size() >= kMaxQueued) {
                queue.pop_front();
            }
            queue.push_back(record);
        }
    }
    changed_.notify_all();
}

void EventHub::registerClient(uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_.try_emplace(token);
}

void EventHub::clearClient(uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_[token].clear();
}

std::optional<EventRecord> EventHub::take(uint64_t token, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto& queue = queues_[token];
    changed_.wait_for(lock, timeout, [&] { return closed_ || !queue.empty(); });
    if (closed_ || queue.empty()) {
        return std::nullopt;
    }
    EventRecord record = queue.front();
    queue.pop_front();
    return record;
}

void EventHub::putBack(uint64_t token, const EventRecord& record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queues_[token].push_front(record);
    }
    changed_.notify_all();
}

void EventHub::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool EventHub::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace nerivo::emulator
