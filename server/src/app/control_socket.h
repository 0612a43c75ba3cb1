#pragma once

// The daemon's control socket: a local client of the same user that
// connects and sends a message of exactly one byte stops the server. It is
// an abstract-namespace AF_UNIX SOCK_SEQPACKET socket (no file to go stale)
// whose name only one server can hold at a time.

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <optional>
#include <string>

class ControlSocket {
public:
    // Listens on the name; none when another server holds it or the socket
    // cannot be made (errno tells why).
    static std::optional<ControlSocket> create(const std::string& name);

    // Readable when a client is waiting to be taken.
    int fd() const { return listener_.get(); }
    // Takes one waiting client: true when it runs as our user and its first
    // message is exactly one byte. The client is disconnected either way.
    bool takeStopRequest();

private:
    explicit ControlSocket(nerivo::platform::UniqueFd listener) : listener_(std::move(listener)) {}

    nerivo::platform::UniqueFd listener_;
};

// The user of the process listening on the name; none when nothing listens
// or it cannot be asked.
std::optional<uid_t> controlListenerUser(const std::string& name);

struct StopRequest {
    enum Result { Sent, NoServer, ForeignListener };
    Result result = NoServer;
    // The listener's user, for ForeignListener.
    uid_t listenerUser = 0;
};
// Sends the one-byte stop message to the server listening on the name, but
// only to a listener of our user or root: another user can take the name
// before the server does, and must not learn of the stop nor leave us
// believing it was sent.
StopRequest sendStopRequest(const std::string& name);
