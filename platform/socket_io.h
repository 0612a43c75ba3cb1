#pragma once

#include "unique_fd.h"

#include <cstddef>
#include <string>

namespace nerivo::platform {

// Blocking helpers over stream sockets; they retry on EINTR and on short
// transfers and answer false on any error or end of stream.
bool readAll(int fd, void* data, size_t size);
bool writeAll(int fd, const void* data, size_t size);
// Writes two buffers back to back with as few system calls as possible (a
// frame header and its body). written, when given, receives how many bytes
// went out, also on failure.
bool writeAll(int fd, const void* head, size_t headSize, const void* body, size_t bodySize,
              size_t* written = nullptr);

// Connects a stream socket to a Unix-domain path; an invalid fd on failure.
UniqueFd connectUnixSocket(const std::string& path);
// The same in two steps, for an owner that must know the socket before the
// connect, which may wait: a new unconnected socket (close-on-exec), then
// its connect.
UniqueFd unixStreamSocket();
bool connectToUnixPath(int fd, const std::string& path);

// Creates the listening socket at path (mode 0600), replacing a stale socket
// file. Throws std::runtime_error with the reason on failure.
UniqueFd listenUnixSocket(const std::string& path, int backlog);

// Creates the folder and its missing parents; the last one gets mode 0700.
// Throws std::runtime_error when the folder cannot be made private.
void makePrivateFolder(const std::string& path);

// True when the peer of a connected Unix socket runs as our own user.
bool peerIsSameUser(int fd);

}  // namespace nerivo::platform
