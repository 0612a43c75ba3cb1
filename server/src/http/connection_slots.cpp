/*
 * Counts slots and waiting places under one mutex and decides by client kind who may take which. A
 * connection calls enter once, may turn a waiting place into a slot through takeSlotWithin, and
 * gives back through leave what it holds by then. The caller must therefore track its place and
 * pass the same kind and address throughout. Methods ending in Locked expect the mutex to be held.
 */
#include "http/connection_slots.h"

namespace {

unsigned countOf(const std::map<std::string, unsigned>& counts, const std::string& address) {
    const auto found = counts.find(address);
    return found == counts.end() ? 0 : found->second;
}

void decrement(std::map<std::string, unsigned>& counts, const std::string& address) {
    const auto found = counts.find(address);
    // An entry goes when its count reaches zero, so the map does not grow with every address ever
    // seen.
    if (found != counts.end() && --found->second == 0) {
        counts.erase(found);
    }
}

}  // namespace

bool ConnectionSlots::hasSlotLocked(ClientKind kind, const std::string& address) const {
    if (held_ >= limits_.connections) {
        return false;
    }
    switch (kind) {
    case ClientKind::Local:
        return true;
    case ClientKind::Allowed:
        // With 10 connections and a reserve of 2, this admits while held_ is 7 or less. Adding the
        // reserve, rather than subtracting it from the unsigned limit, avoids wrapping when the
        // reserve is the larger.
        return held_ + limits_.localReserve < limits_.connections;
    case ClientKind::Other:
        return heldByOthers_ < limits_.otherConnections &&
               countOf(othersByAddress_, address) < limits_.perOtherAddress &&
               held_ + limits_.localReserve < limits_.connections;
    }
    return false;
}

// Other clients do not wait. One allowed address may not hold every waiting
// place, so that another allowed client still gets its answer.
bool ConnectionSlots::hasWaitingPlaceLocked(ClientKind kind, const std::string& address) const {
    if (kind == ClientKind::Other || waiting_ >= limits_.waiting) {
        return false;
    }
    return kind == ClientKind::Local ||
           countOf(waitingByAllowedAddress_, address) < limits_.waitingPerAllowedAddress;
}

void ConnectionSlots::takeSlotLocked(ClientKind kind, const std::string& address) {
    ++held_;
    if (kind == ClientKind::Other) {
        ++heldByOthers_;
        ++othersByAddress_[address];
    }
}

void ConnectionSlots::leaveWaitingLocked(ClientKind kind, const std::string& address) {
    --waiting_;
    if (kind == ClientKind::Allowed) {
        decrement(waitingByAllowedAddress_, address);
    }
}

bool ConnectionSlots::hasPlace(ClientKind kind, const std::string& address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hasSlotLocked(kind, address) || hasWaitingPlaceLocked(kind, address);
}

ConnectionSlots::Place ConnectionSlots::enter(ClientKind kind, const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hasSlotLocked(kind, address)) {
        takeSlotLocked(kind, address);
        return Place::Slot;
    }
    if (hasWaitingPlaceLocked(kind, address)) {
        ++waiting_;
        if (kind == ClientKind::Allowed) {
            ++waitingByAllowedAddress_[address];
        }
        return Place::Waiting;
    }
    return Place::None;
}

bool ConnectionSlots::takeSlotWithin(ClientKind kind, const std::string& address, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before any waiting, so a free slot is taken at once. The mutex is
    // held again on return, so no other thread can take the slot before the counts change.
    if (!given_.wait_for(lock, wait, [&] { return hasSlotLocked(kind, address); })) {
        return false;
    }
    leaveWaitingLocked(kind, address);
    takeSlotLocked(kind, address);
    return true;
}

void ConnectionSlots::leave(Place place, ClientKind kind, const std::string& address) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (place == Place::Waiting) {
            leaveWaitingLocked(kind, address);
            // Nobody is woken here, since waiters wait for slots, not for waiting places.
            return;
        }
        if (place != Place::Slot) {
            return;
        }
        --held_;
        if (kind == ClientKind::Other) {
            --heldByOthers_;
            decrement(othersByAddress_, address);
        }
    }
    // All are woken because their rules differ: a single wake-up could reach an allowed client
    // stopped by the reserve while a local one could go ahead.
    given_.notify_all();
}
