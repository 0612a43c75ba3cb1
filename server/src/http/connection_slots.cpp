#include "http/connection_slots.h"

bool ConnectionSlots::hasRoomLocked(ClientKind kind, const std::string& address) const {
    if (held_ >= limits_.connections) {
        return false;
    }
    switch (kind) {
    case ClientKind::Local:
        return true;
    case ClientKind::Allowed:
        return held_ + limits_.localReserve < limits_.connections;
    case ClientKind::Other: {
        const auto found = othersByAddress_.find(address);
        const unsigned fromAddress = found == othersByAddress_.end() ? 0 : found->second;
        return heldByOthers_ < limits_.otherConnections && fromAddress < limits_.perOtherAddress &&
               held_ + limits_.localReserve < limits_.connections;
    }
    }
    return false;
}

bool ConnectionSlots::hasRoom(ClientKind kind, const std::string& address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hasRoomLocked(kind, address);
}

bool ConnectionSlots::take(ClientKind kind, const std::string& address) {
    return takeWithin(kind, address, std::chrono::milliseconds(0));
}

bool ConnectionSlots::takeWithin(ClientKind kind, const std::string& address, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!given_.wait_for(lock, wait, [&] { return hasRoomLocked(kind, address); })) {
        return false;
    }
    ++held_;
    if (kind == ClientKind::Other) {
        ++heldByOthers_;
        ++othersByAddress_[address];
    }
    return true;
}

void ConnectionSlots::giveBack(ClientKind kind, const std::string& address) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --held_;
        if (kind == ClientKind::Other) {
            --heldByOthers_;
            const auto found = othersByAddress_.find(address);
            if (found != othersByAddress_.end() && --found->second == 0) {
                othersByAddress_.erase(found);
            }
        }
    }
    given_.notify_all();
}
