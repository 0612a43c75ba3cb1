/*
 * Keeps a bounded, mutex-guarded history of requests and renders it as JSON. Numbers are assigned
 * under the lock, so entries stay in ascending order, and a reader can take nextSequence() as a
 * mark and later ask for everything from it on.
 */
#include "request_log.h"

#include "virtual_device.h"

namespace nerivo::emulator {

uint64_t RequestLog::append(LoggedRequest entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entry.sequence = next_++;
    // The oldest entry makes room: once 1 to 200000 are held, adding 200001 drops 1.
    if (entries_.size() >= kMaxEntries) {
        entries_.pop_front();
    }
    entries_.push_back(std::move(entry));
    return entries_.back().sequence;
}

nlohmann::json RequestLog::entriesSince(uint64_t since) const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries_) {
        if (entry.sequence < since) {
            continue;
        }
        nlohmann::json item = {
            {"seq", entry.sequence},   {"code", entry.code},         {"input", toHex(entry.input)},
            {"capacity", entry.capacity}, {"failed", entry.failed}, {"returned", entry.returned},
        };
        item["id"] = entry.hasId ? nlohmann::json(entry.deviceId) : nlohmann::json(nullptr);
        item["refused"] = entry.refusal.empty() ? nlohmann::json(nullptr) : nlohmann::json(entry.refusal);
        list.push_back(std::move(item));
    }
    return list;
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbering continues, so marks taken before a clear stay usable.
    entries_.clear();
}

uint64_t RequestLog::nextSequence() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_;
}

}  // namespace nerivo::emulator
