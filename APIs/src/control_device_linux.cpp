// The control device on Linux: a Unix-domain stream socket served by the
// device emulator (see platform/control_device_protocol.h). A connection
// carries one request at a time; once its reply has been read it is kept for
// the next open, which saves the connect, the peer check and the close. A
// kept connection changes nothing a caller sees: a request runs once.

#include "control_device.h"

#include "control_device_trust.h"
#include "fork_handlers.h"
#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace nerivo::detail {

namespace {

// Names this process's event queue on the device side. Made at the first
// request, and again at the first request of a forked child, whose events
// are its own; 0 until then.
std::atomic<uint64_t> processTokenValue{0};

uint64_t processToken() {
    uint64_t token = processTokenValue.load(std::memory_order_relaxed);
    if (token != 0) {
        return token;
    }
    std::random_device random;
    uint64_t made = (static_cast<uint64_t>(random()) << 32) ^ random() ^ static_cast<uint64_t>(::getpid());
    made = made != 0 ? made : 1;
    // Two first requests at once agree on one.
    return processTokenValue.compare_exchange_strong(token, made, std::memory_order_relaxed) ? made : token;
}

// Reads the reply header and, in the same call, as much of the body as has
// arrived: the device side sends both at once, so one receive is the rule.
bool readReplyFrame(int fd, platform::ReplyHeader& header, void* body, size_t capacity, size_t& bodyReceived) {
    iovec parts[2] = {{&header, sizeof header}, {body, capacity}};
    size_t headerReceived = 0;
    bodyReceived = 0;
    while (headerReceived < sizeof header) {
        msghdr message{};
        message.msg_iov = headerReceived == 0 ? parts : &parts[0];
        message.msg_iovlen = headerReceived == 0 ? 2 : 1;
        ssize_t n = ::recvmsg(fd, &message, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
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

// Every connection the library holds: the idle ones between requests and
// the ones requests are using, each known by its lease. They belong to the
// library: its stop and its unload close the idle ones and make those in use
// close when their request ends; a child made by fork closes its copies of
// all of them at once (two processes writing frames into one socket would
// garble both, and the child has no thread to end the requests in use).
class Connections {
public:
    // A new unconnected socket, leased; fd -1 when none could be made.
    // Leased before any fork can copy it, so a child never misses it.
    Lease openNew() {
        std::lock_guard<std::mutex> lock(mutex_);
        platform::UniqueFd fd = platform::unixStreamSocket();
        if (!fd) {
            return {};
        }
        const Lease lease{fd.release(), nextLease_++};
        inUse_.push_back(lease);
        return lease;
    }

    // An idle connection to path, leased; fd -1 when there is none.
    Lease takeIdle(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (path != path_) {
            closeIdle();
            path_ = path;
        }
        if (idle_.empty()) {
            return {};
        }
        const Lease lease{idle_.back(), nextLease_++};
        idle_.pop_back();
        inUse_.push_back(lease);
        return lease;
    }

    // The request is over. The connection is kept for the next when asked
    // and still in good standing (same path, leased since the last stop,
    // room left), else closed; a lease that went with a fork is left alone,
    // its descriptor closed already.
    void release(const Lease& lease, const std::string& path, bool keep) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find_if(inUse_.begin(), inUse_.end(),
                                        [&](const Lease& held) { return held.number == lease.number; });
        if (found == inUse_.end()) {
            return;
        }
        *found = inUse_.back();
        inUse_.pop_back();
        if (keep && lease.number >= firstKeepable_ && path == path_ && idle_.size() < kMostKept) {
            idle_.push_back(lease.fd);
        } else {
            ::close(lease.fd);
        }
    }

    // Still this process's: not closed by a fork since it was leased.
    bool holds(const Lease& lease) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(inUse_.begin(), inUse_.end(),
                           [&](const Lease& held) { return held.number == lease.number; });
    }

    // The library stopped or goes: nothing is kept from before.
    void closeKept() {
        std::lock_guard<std::mutex> lock(mutex_);
        closeIdle();
        firstKeepable_ = nextLease_;
    }

    // Unloading: the memory goes too, unless a request is still running.
    void releaseMemory() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int>().swap(idle_);
        std::string().swap(path_);
        if (inUse_.empty()) {
            std::vector<Lease>().swap(inUse_);
        }
    }

    void lockForFork() { mutex_.lock(); }
    void unlockInParent() { mutex_.unlock(); }
    // Only closes and forgets: the child's one thread may be anywhere.
    // Called with the lock taken before the fork.
    void closeAllInChild() {
        closeIdle();
        for (const Lease& lease : inUse_) {
            ::close(lease.fd);
        }
        inUse_.clear();
        firstKeepable_ = nextLease_;
        mutex_.unlock();
    }

private:
    // As many as threads ask at once, up to a bound; beyond it they close.
    static constexpr size_t kMostKept = 16;

    void closeIdle() {
        for (const int fd : idle_) {
            ::close(fd);
        }
        idle_.clear();
    }

    std::mutex mutex_;
    std::string path_;  // of the idle connections: another path drops them
    std::vector<int> idle_;
    std::vector<Lease> inUse_;
    uint64_t nextLease_ = 1;
    uint64_t firstKeepable_ = 1;
};

// Never destroyed: a thread of the program may still end a request while
// the process runs its exit handlers. In static storage rather than on the
// heap, so that an unloaded library leaves nothing behind.
Connections& connections() {
    alignas(Connections) static unsigned char storage[sizeof(Connections)];
    static Connections* const made = new (storage) Connections;
    return *made;
}

// Made when the library is loaded, before any request.
const struct ConnectionsAtLoad {
    ConnectionsAtLoad() { connections(); }
} connectionsAtLoad;

// The device's folder, when it is the default one, may be handed to another
// user at any time: asked at every open, kept connection or not.
bool folderTrusted(const ControlDeviceLocation& location) {
    return !location.defaultFolder || folderIsTrusted(location.folder);
}

// Connects the leased socket to the device, whose folder the caller found
// trusted; false when it cannot be reached or is not a trusted one.
bool connectTrusted(const Lease& lease, const ControlDeviceLocation& location) {
    return platform::connectToUnixPath(lease.fd, location.path) && peerIsTrusted(lease.fd);
}

}  // namespace

void closeKeptConnections() { connections().closeKept(); }

void releaseConnections() {
    connections().closeKept();
    connections().releaseMemory();
}

void lockConnectionsForFork() { connections().lockForFork(); }

void unlockConnectionsInParent() { connections().unlockInParent(); }

void startOverConnectionsInChild() {
    connections().closeAllInChild();
    processTokenValue = 0;
}

void WaitInterrupt::trigger() {
    std::lock_guard<std::mutex> lock(mutex_);
    triggered_ = true;
    // In a forked child the connection is the parent's, closed here already:
    // shutting it would break the parent's request.
    if (lease_.fd >= 0 && connections().holds(lease_)) {
        ::shutdown(lease_.fd, SHUT_RDWR);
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

bool WaitInterrupt::attach(const Lease& lease) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (triggered_) {
        return false;
    }
    lease_ = lease;
    return true;
}

void WaitInterrupt::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    lease_ = Lease{};
}

std::unique_ptr<ControlDevice> ControlDevice::open() {
    const ControlDeviceLocation location = controlDeviceLocation();
    if (!folderTrusted(location)) {
        return nullptr;
    }
    if (const Lease kept = connections().takeIdle(location.path); kept.fd >= 0) {
        return std::unique_ptr<ControlDevice>(new ControlDevice(kept, location.path, true));
    }
    const Lease fresh = connections().openNew();
    if (fresh.fd < 0) {
        return nullptr;
    }
    auto device = std::unique_ptr<ControlDevice>(new ControlDevice(fresh, location.path, false));
    if (!connectTrusted(fresh, location)) {
        return nullptr;
    }
    return device;
}

ControlDevice::~ControlDevice() { connections().release(lease_, path_, reusable_); }

bool ControlDevice::reconnect() {
    const ControlDeviceLocation location = controlDeviceLocation();
    if (!folderTrusted(location)) {
        return false;
    }
    const Lease fresh = connections().openNew();
    if (fresh.fd < 0) {
        return false;
    }
    if (!connectTrusted(fresh, location)) {
        connections().release(fresh, location.path, false);
        return false;
    }
    connections().release(lease_, path_, false);
    lease_ = fresh;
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
    // The kept connection was closed by the device side before any of the
    // request went out (it restarted while the connection was idle): the
    // request goes once more, on a new connection whose peer is checked
    // again. Once any of it is written the device side may have run it, and
    // an end of the connection is this call's failure.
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
    const int fd = lease_.fd;
    size_t written = 0;
    if (!platform::writeAll(fd, &request, sizeof request, input, request.inputLength, &written)) {
        return kept_ && written == 0 && (errno == EPIPE || errno == ECONNRESET) ? Exchange::Stale : Exchange::Failed;
    }
    if (interrupt && !interrupt->attach(lease_)) {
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
    if (!readReplyFrame(fd, reply, output, output ? outputLength : 0, bodyReceived)) {
        return Exchange::Failed;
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
        !platform::readAll(fd, body + bodyReceived, reply.bytesReturned - bodyReceived)) {
        return Exchange::Failed;
    }
    *bytesReturned = reply.bytesReturned;
    // A wait broken just as its reply arrived leaves a shut connection.
    reusable_ = !(interrupt && interrupt->triggered());
    return Exchange::Completed;
}

}  // namespace nerivo::detail
