#pragma once

// Who holds the daemon's connection slots. Clients that may use only the
// open routes ("/", "/getStatus", the images) share a small part of them, a
// few per address; the allowed clients take the rest but leave a few to the
// machine itself, so that neither strangers nor a busy dashboard server
// lock out the manager on the machine.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

enum class ClientKind { Local, Allowed, Other };

class ConnectionSlots {
public:
    struct Limits {
        unsigned connections;
        unsigned perOtherAddress;
        unsigned otherConnections;
        unsigned localReserve;
    };

    explicit ConnectionSlots(const Limits& limits) : limits_(limits) {}

    // Whether a slot is free for the client right now.
    bool hasRoom(ClientKind kind, const std::string& address) const;
    // Takes a slot if one is free.
    bool take(ClientKind kind, const std::string& address);
    // Takes a slot, waiting up to `wait` for one to be given back.
    bool takeWithin(ClientKind kind, const std::string& address, std::chrono::milliseconds wait);
    void giveBack(ClientKind kind, const std::string& address);

private:
    bool hasRoomLocked(ClientKind kind, const std::string& address) const;

    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable given_;
    unsigned held_ = 0;
    unsigned heldByOthers_ = 0;
    // Slots held per address of the other clients.
    std::map<std::string, unsigned> othersByAddress_;
};
