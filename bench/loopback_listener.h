#pragma once

// A TCP listener on 127.0.0.1 at a port the system picks: the plain peers the
// benchmarks measure the server against.

#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace bench {

// The listening socket, its address in `address`; invalid when it could not
// be made.
inline nerivo::platform::UniqueFd loopbackListener(sockaddr_in& address) {
    nerivo::platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        listener.reset();
    }
    return listener;
}

}  // namespace bench
