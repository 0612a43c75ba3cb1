#include "app/control_socket.h"

#include "core/configuration.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

// A client that connects and then says nothing must not hold up the stop of
// the next one for long.
constexpr int kClientTimeoutMs = 2000;

std::optional<std::pair<sockaddr_un, socklen_t>> abstractAddress(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() + 1 > sizeof address.sun_path) {
        return std::nullopt;
    }
    // A leading NUL puts the name in the abstract namespace.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return std::make_pair(address, length);
}

// For a client, the user that connected; for a connection made to a
// listener, the user that listened.
std::optional<uid_t> peerUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

bool isOurUser(int client) { return peerUser(client) == ::geteuid(); }

// Non-blocking, so that a listener that never accepts and lets its queue
// fill cannot hold the caller in connect.
nerivo::platform::UniqueFd connectTo(const std::string& name) {
    const auto address = abstractAddress(name);
    if (!address) {
        return {};
    }
    nerivo::platform::UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address->first), address->second) != 0) {
        return {};
    }
    return socket;
}

}  // namespace

std::optional<ControlSocket> ControlSocket::create(const std::string& name) {
    const auto address = abstractAddress(name);
    if (!address) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    nerivo::platform::UniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!listener || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address->first), address->second) != 0 ||
        ::listen(listener.get(), 4) != 0) {
        return std::nullopt;
    }
    return ControlSocket(std::move(listener));
}

bool ControlSocket::takeStopRequest() {
    nerivo::platform::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) {
        return false;
    }
    if (!isOurUser(client.get())) {
        CV_LOG(LogWarning, "Control socket: ignored a client of another user");
        return false;
    }
    pollfd waiting{client.get(), POLLIN, 0};
    if (::poll(&waiting, 1, kClientTimeoutMs) != 1) {
        CV_LOG(LogWarning, "Control socket: ignored a client that sent nothing");
        return false;
    }
    // MSG_TRUNC makes recv report the whole message length, so a longer
    // message is told apart from the one byte.
    char byte[2];
    const ssize_t length = ::recv(client.get(), byte, sizeof byte, MSG_TRUNC | MSG_DONTWAIT);
    if (length != 1) {
        CV_LOG(LogWarning, "Control socket: ignored a message of %zd bytes", length);
        return false;
    }
    return true;
}

std::optional<uid_t> controlListenerUser(const std::string& name) {
    const nerivo::platform::UniqueFd socket = connectTo(name);
    return socket ? peerUser(socket.get()) : std::nullopt;
}

StopRequest sendStopRequest(const std::string& name) {
    const nerivo::platform::UniqueFd socket = connectTo(name);
    if (!socket) {
        return {};
    }
    const std::optional<uid_t> listener = peerUser(socket.get());
    if (!listener) {
        return {};
    }
    if (*listener != ::geteuid() && *listener != 0) {
        return {StopRequest::ForeignListener, *listener};
    }
    const char byte = 'x';
    if (::send(socket.get(), &byte, 1, MSG_NOSIGNAL) != 1) {
        return {};
    }
    return {StopRequest::Sent};
}
