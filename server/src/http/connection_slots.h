#pragma once

// Who holds the daemon's connection slots. Clients that may use only the
// open routes ("/", "/getStatus", the images) share a small part of them, a
// few per address; the allowed clients take the rest but leave a few to the
// machine itself, so that neither strangers nor a busy dashboard server
// lock out the manager on the machine.
//
// Every open connection is counted, from its accept to its close, whether
// it sent anything or not: it holds a slot, or, for an allowed client or the
// machine itself when none is free, one of a few waiting places, from which
// its first request waits for a slot. A connection that finds neither is
// closed at once.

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
        unsigned waiting;
        unsigned waitingPerAllowedAddress;
    };
    enum class Place { None, Slot, Waiting };

    explicit ConnectionSlots(const Limits& limits) : limits_(limits) {}

    // Whether the client would find a place right now.
    bool hasPlace(ClientKind kind, const std::string& address) const;
    // A new connection's place: a slot if one is free, else a waiting place
    // if the client may wait and one is free, else none.
    Place enter(ClientKind kind, const std::string& address);
    // A waiting connection takes a slot, waiting up to `wait` for one to be
    // given back; it keeps its waiting place when none came.
    bool takeSlotWithin(ClientKind kind, const std::string& address, std::chrono::milliseconds wait);
    void leave(Place place, ClientKind kind, const std::string& address);

private:
    bool hasSlotLocked(ClientKind kind, const std::string& address) const;
    bool hasWaitingPlaceLocked(ClientKind kind, const std::string& address) const;
    void takeSlotLocked(ClientKind kind, const std::string& address);
    void leaveWaitingLocked(ClientKind kind, const std::string& address);

    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable given_;
    unsigned held_ = 0;
    unsigned heldByOthers_ = 0;
    // Slots held per address of the other clients.
    std::map<std::string, unsigned> othersByAddress_;
    unsigned waiting_ = 0;
    // Waiting places held per allowed address.
    std::map<std::string, unsigned> waitingByAllowedAddress_;
};
