// The control device on Linux: a Unix-domain stream socket served by the
// device emulator (see platform/control_device_protocol.h). A connection
// carries one request at a time; once its reply has been read it is kept for
// the next open, which saves the connect, the peer check and the close.

#include "control_device.h"

#include "control_device_trust.h"
#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

namespace nerivo::detail {

namespace {

// Names this process's event queue on the device side.
uint64_t processToken() {
    static const uint64_t token = [] {
        std::random_device random;
        return (static_cast<uint64_t>(random()) << 32) ^ random() ^ static_cast<uint64_t>(::getpid());
    }();
    return token;
}

// Reads the reply header and, in the same call, as much of the body as has
// arrived: the device side sends both at once, so one receive is the rule.
// nothingArrived: the connection ended (or was reset) before the first byte.
bool readReplyFrame(int fd, platform::ReplyHeader& header, void* body, size_t capacity, size_t& bodyReceived,
                    bool& nothingArrived) {
    iovec parts[2] = {{&header, sizeof header}, {body, capacity}};
    size_t headerReceived = 0;
    bodyReceived = 0;
    nothingArrived = false;
    while (headerReceived < sizeof header) {
        msghdr message{};
        message.msg_iov = headerReceived == 0 ? parts : &parts[0];
        message.msg_iovlen = headerReceived == 0 ? 2 : 1;
        ssize_t n = ::recvmsg(fd, &message, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            nothingArrived = headerReceived == 0 && (n == 0 || errno == ECONNRESET);
            return false;
        }
        const auto received = static_cast<size_t>(n);
        if (headerReceived == 0 && received > sizeof header) {
            bodyReceived = received - sizeof header;
            headerReceived = sizeof header;
            break;
        }
        headerReceived += received;
        parts[0].iov_base = reinterpret_cast<uint8_t*>(&header) + headerReceived;
        parts[0].iov_len = sizeof header - headerReceived;
    }
    return true;
}

// Connections between requests, bound to the socket path they were made on:
// a process pointed at another device socket drops them.
class IdleConnections {
public:
    // An idle connection to path, or -1.
    int take(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (path != path_) {
            closeAll();
            path_ = path;
        }
        if (fds_.empty()) {
            return -1;
        }
        const int fd = fds_.back();
        fds_.pop_back();
        return fd;
    }

    // As many as threads ask at once, up to a bound; beyond it they close.
    void keep(const std::string& path, int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (path != path_ || fds_.size() >= kMostKept) {
            ::close(fd);
            return;
        }
        fds_.push_back(fd);
    }

    // A child made by fork must not share its parent's connections: two
    // processes writing frames into one socket would garble both.
    void lockForFork() { mutex_.lock(); }
    void unlockInParent() { mutex_.unlock(); }
    void dropInChild() {
        closeAll();
        mutex_.unlock();
    }

private:
    static constexpr size_t kMostKept = 16;

    void closeAll() {
        for (const int fd : fds_) {
            ::close(fd);
        }
        fds_.clear();
    }

    std::mutex mutex_;
    std::string path_;
    std::vector<int> fds_;
};

// Never destroyed: a library thread may still close a device while the
// process runs its exit handlers.
IdleConnections& idleConnections() {
    static IdleConnections* connections = [] {
        auto* made = new IdleConnections;
        ::pthread_atfork([] { idleConnections().lockForFork(); }, [] { idleConnections().unlockInParent(); },
                         [] { idleConnections().dropInChild(); });
        return made;
    }();
    return *connections;
}

platform::UniqueFd connectTrusted(const ControlDeviceLocation& location) {
    if (location.defaultFolder && !folderIsTrusted(location.folder)) {
        return platform::UniqueFd();
    }
    platform::UniqueFd fd = platform::connectUnixSocket(location.path);
    if (!fd || !peerIsTrusted(fd.get())) {
        return platform::UniqueFd();
    }
    return fd;
}

}  // namespace

void WaitInterrupt::trigger() {
    std::lock_guard<std::mutex> lock(mutex_);
    triggered_ = true;
    if (handle_ >= 0) {
        ::shutdown(handle_, SHUT_RDWR);
    }
}

void WaitInterrupt::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    triggered_ = false;
}

bool WaitInterrupt::triggered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return triggered_;
}

bool WaitInterrupt::attach(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (triggered_) {
        return false;
    }
    handle_ = handle;
    return true;
}

void WaitInterrupt::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    handle_ = -1;
}

std::unique_ptr<ControlDevice> ControlDevice::open() {
    const ControlDeviceLocation location = controlDeviceLocation();
    // Asked at every open, kept connection or not: the folder may have been
    // handed to another user since.
    if (location.defaultFolder && !folderIsTrusted(location.folder)) {
        return nullptr;
    }
    if (const int kept = idleConnections().take(location.path); kept >= 0) {
        return std::unique_ptr<ControlDevice>(new ControlDevice(kept, location.path, true));
    }
    platform::UniqueFd fd = connectTrusted(location);
    if (!fd) {
        return nullptr;
    }
    return std::unique_ptr<ControlDevice>(new ControlDevice(fd.release(), location.path, false));
}

ControlDevice::~ControlDevice() {
    if (reusable_) {
        idleConnections().keep(path_, handle_);
    } else {
        ::close(handle_);
    }
}

bool ControlDevice::reconnect() {
    const ControlDeviceLocation location = controlDeviceLocation();
    platform::UniqueFd fresh = connectTrusted(location);
    if (!fresh) {
        return false;
    }
    ::close(handle_);
    handle_ = fresh.release();
    path_ = location.path;
    kept_ = false;
    return true;
}

ControlDevice::Result ControlDevice::ioControl(uint32_t code, const void* input, uint32_t inputLength, void* output,
                                               uint32_t outputLength, uint32_t* bytesReturned,
                                               WaitInterrupt* interrupt) {
    *bytesReturned = 0;
    const platform::RequestHeader request{platform::kRequestMagic, code, input ? inputLength : 0, outputLength,
                                          processToken()};
    Exchange result = exchange(request, input, output, bytesReturned, interrupt);
    // The device side closed the kept connection before it took the request
    // (it restarted): the request goes once more, on a new connection whose
    // peer is checked again.
    if (result == Exchange::Stale) {
        if (!reconnect()) {
            return Result::CannotOpen;
        }
        result = exchange(request, input, output, bytesReturned, interrupt);
    }
    return result == Exchange::Completed ? Result::Completed : Result::Failed;
}

ControlDevice::Exchange ControlDevice::exchange(const platform::RequestHeader& request, const void* input,
                                                void* output, uint32_t* bytesReturned, WaitInterrupt* interrupt) {
    reusable_ = false;
    size_t written = 0;
    if (!platform::writeAll(handle_, &request, sizeof request, input, request.inputLength, &written)) {
        return kept_ && written == 0 && (errno == EPIPE || errno == ECONNRESET) ? Exchange::Stale : Exchange::Failed;
    }
    if (interrupt && !interrupt->attach(handle_)) {
        return Exchange::Failed;
    }
    struct Detach {
        WaitInterrupt* interrupt;
        ~Detach() {
            if (interrupt) {
                interrupt->detach();
            }
        }
    } detach{interrupt};

    const uint32_t outputLength = request.outputCapacity;
    platform::ReplyHeader reply;
    size_t bodyReceived = 0;
    bool nothingArrived = false;
    if (!readReplyFrame(handle_, reply, output, output ? outputLength : 0, bodyReceived, nothingArrived)) {
        const bool interrupted = interrupt && interrupt->triggered();
        return kept_ && nothingArrived && !interrupted ? Exchange::Stale : Exchange::Failed;
    }
    if (reply.magic != platform::kReplyMagic) {
        return Exchange::Failed;
    }
    if (reply.status != platform::ReplyStatus::Completed) {
        reusable_ = reply.bytesReturned == 0 && bodyReceived == 0;
        return Exchange::Failed;
    }
    if (reply.bytesReturned > outputLength || (reply.bytesReturned > 0 && !output) ||
        bodyReceived > reply.bytesReturned) {
        return Exchange::Failed;
    }
    auto* body = static_cast<uint8_t*>(output);
    if (bodyReceived < reply.bytesReturned &&
        !platform::readAll(handle_, body + bodyReceived, reply.bytesReturned - bodyReceived)) {
        return Exchange::Failed;
    }
    *bytesReturned = reply.bytesReturned;
    // A wait broken just as its reply arrived leaves a shut connection.
    reusable_ = !(interrupt && interrupt->triggered());
    return Exchange::Completed;
}

}  // namespace nerivo::detail
