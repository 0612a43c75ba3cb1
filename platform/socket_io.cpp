/*
 * Moves whole buffers over stream sockets and sets up both ends of a Unix-domain connection. The
 * transfer loops run until the full size is through, so a caller sees either complete or failed.
 * Client and listener both build their address with fillAddress, which refuses a path that does
 * not fit. Setting up a listener or folder throws with the reason, while connecting and
 * transferring report failure by their return value. listenUnixSocket does not create the folder
 * of its path, so that must exist first, which makePrivateFolder can see to.
 */
#include "socket_io.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace nerivo::platform {

bool readAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd, bytes, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed its end. Bytes read before that stay in data, but the caller
        // is not told how many.
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error here instead of a SIGPIPE, which by
        // default ends the process.
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* head, size_t headSize, const void* body, size_t bodySize, size_t* written) {
    // A null body counts as zero bytes, whatever bodySize says.
    iovec parts[2] = {{const_cast<void*>(head), headSize}, {const_cast<void*>(body), body ? bodySize : 0}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    if (written) {
        *written = 0;
    }
    while (parts[0].iov_len + parts[1].iov_len > 0) {
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        size_t sent = static_cast<size_t>(n);
        if (written) {
            *written += sent;
        }
        // Shares the sent count out over the parts in order: with a 16-byte head and a 100-byte
        // body, a send of 50 uses up the head, takes 34 from the body and leaves 66.
        for (iovec& part : parts) {
            size_t used = std::min(sent, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + used;
            part.iov_len -= used;
            sent -= used;
        }
        if (parts[0].iov_len == 0) {
            message.msg_iov = &parts[1];
            message.msg_iovlen = 1;
        }
    }
    return true;
}

namespace {

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The >= keeps room for the terminating NUL: with the 108 bytes of sun_path on Linux, the
    // longest path accepted is 107.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

UniqueFd connectUnixSocket(const std::string& path) {
    UniqueFd fd = unixStreamSocket();
    if (!fd || !connectToUnixPath(fd.get(), path)) {
        return UniqueFd();
    }
    return fd;
}

UniqueFd unixStreamSocket() { return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

bool connectToUnixPath(int fd, const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        return false;
    }
    while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

UniqueFd listenUnixSocket(const std::string& path, int backlog) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        throw std::runtime_error("socket path is empty or too long: " + path);
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
    // socket.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            throw std::runtime_error("refusing to replace " + path + ": not a socket");
        }
        ::unlink(path.c_str());
    }
    // bind creates the socket file under the umask, so 0177 leaves it read and write for the owner
    // alone from the start. The umask is process-wide and is put back right after.
    mode_t previous = ::umask(0177);
    int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        throw std::runtime_error("bind " + path + ": " + std::strerror(bindError));
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(fd.get(), backlog) != 0) {
        throw std::runtime_error("listen " + path + ": " + std::strerror(errno));
    }
    return fd;
}

void makePrivateFolder(const std::string& path) {
    // The search starts at 1 to skip the root slash: /run/a/b makes /run, then /run/a. Results are
    // ignored because a parent usually exists already, and one that is still missing makes the
    // final mkdir fail.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    struct stat info;
    // EEXIST comes back for an entry of any type, so the type has to be checked here.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw std::runtime_error(path + " is not a folder");
    }
    // This comes before the chmod, which root could otherwise carry out on a folder that someone
    // else owns.
    if (info.st_uid != ::geteuid()) {
        throw std::runtime_error(path + " belongs to another user");
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot make " + path + " private: " + std::strerror(errno));
    }
}

bool peerIsSameUser(int fd) {
    ucred credentials;
    socklen_t length = sizeof credentials;
    // A peer whose credentials cannot be read counts as another user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    static const uid_t self = ::geteuid();  // asked once: servers check every connection
    return credentials.uid == self;
}

}  // namespace nerivo::platform
