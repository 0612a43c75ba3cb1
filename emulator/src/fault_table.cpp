/*
 * Keeps injected faults in a map keyed by device id and request code, and hands them out one
 * request at a time. A lookup tries the exact device first, then id 0, so a device's own fault
 * hides the general one. One mutex guards the map.
 */
#include "fault_table.h"

#include <stdexcept>

namespace nerivo::emulator {

FaultKind parseFaultKind(const std::string& name) {
    if (name == "fail") return FaultKind::Fail;
    if (name == "size") return FaultKind::ReplySize;
    if (name == "empty") return FaultKind::Empty;
    if (name == "delay") return FaultKind::Delay;
    if (name == "cut") return FaultKind::Cut;
    throw std::invalid_argument("unknown fault kind '" + name + "' (fail, size, empty, delay, cut)");
}

void FaultTable::set(uint32_t deviceId, uint32_t code, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[{deviceId, code}] = fault;
}

void FaultTable::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::take(uint32_t deviceId, uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = faults_.find({deviceId, code});
    if (found == faults_.end()) {
        found = faults_.find({0, code});
    }
    if (found == faults_.end()) {
        return std::nullopt;
    }
    Fault fault = found->second;
    // The copy is taken first, so a fault with remaining 1 is still returned whole after its entry
    // is erased; -1 skips the countdown and stays.
    if (found->second.remaining > 0 && --found->second.remaining == 0) {
        faults_.erase(found);
    }
    return fault;
}

}  // namespace nerivo::emulator
