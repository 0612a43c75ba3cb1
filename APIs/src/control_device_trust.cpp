/*
 * Works out where the control device's socket lies and decides, from a folder's owner and mode and
 * from the socket peer's user id, whether each is acceptable; both checks accept the same users.
 */
#include "control_device_trust.h"

#include "platform/control_device_protocol.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace nerivo::detail {

namespace {

bool trustedUser(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

}  // namespace

ControlDeviceLocation controlDeviceLocation() {
    ControlDeviceLocation location;
    const char* named = std::getenv(platform::kControlDeviceEnv);
    location.defaultFolder = !(named && *named);
    location.path = platform::controlDevicePath();
    const size_t slash = location.path.rfind('/');
    // A bare file name lies in the current folder, and a path directly under the root keeps its
    // slash: "/a" gives "/", "/x/a" gives "/x".
    location.folder = slash == std::string::npos ? "." : location.path.substr(0, slash == 0 ? 1 : slash);
    return location;
}

bool folderIsTrusted(const std::string& folder) {
    struct stat info;
    // lstat does not follow a final symbolic link, so a link to a folder is refused too.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    return trustedUser(info.st_uid) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool peerIsTrusted(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return trustedUser(credentials.uid);
}

}  // namespace nerivo::detail
