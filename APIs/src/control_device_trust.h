#pragma once

// Which control device the library may talk to. Another local user must not
// be able to stand in for the driver: the server behind the socket has to run
// as our own user or as root, and the default folder, which anybody could
// create first, has to belong to one of them and be closed to others.

#include <string>

namespace nerivo::detail {

struct ControlDeviceLocation {
    std::string path;
    std::string folder;
    bool defaultFolder = false;  // not named by the caller's environment
};

ControlDeviceLocation controlDeviceLocation();

// Owned by us or root, a real folder, and writable by nobody else.
bool folderIsTrusted(const std::string& folder);

// The process at the other end of a connected socket runs as us or root.
bool peerIsTrusted(int fd);

}  // namespace nerivo::detail
