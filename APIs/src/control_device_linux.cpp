// The control device on Linux: a Unix-domain stream socket served by the
// device emulator (see platform/control_device_protocol.h). One connection
// stands for one open of the device and carries one request.

#include "control_device.h"

#include "control_device_trust.h"
#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <random>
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
    if (location.defaultFolder && !folderIsTrusted(location.folder)) {
        return nullptr;
    }
    platform::UniqueFd fd = platform::connectUnixSocket(location.path);
    if (!fd || !peerIsTrusted(fd.get())) {
        return nullptr;
    }
    return std::unique_ptr<ControlDevice>(new ControlDevice(fd.release()));
}

ControlDevice::~ControlDevice() { ::close(handle_); }

ControlDevice::Result ControlDevice::ioControl(uint32_t code, const void* input, uint32_t inputLength, void* output,
                                               uint32_t outputLength, uint32_t* bytesReturned,
                                               WaitInterrupt* interrupt) {
    *bytesReturned = 0;
    if (interrupt && !interrupt->attach(handle_)) {
        return Result::Failed;
    }
    struct Detach {
        WaitInterrupt* interrupt;
        ~Detach() {
            if (interrupt) {
                interrupt->detach();
            }
        }
    } detach{interrupt};

    platform::RequestHeader request{platform::kRequestMagic, code, input ? inputLength : 0, outputLength,
                                    processToken()};
    if (!platform::writeAll(handle_, &request, sizeof request, input, request.inputLength)) {
        return Result::Failed;
    }
    platform::ReplyHeader reply;
    size_t bodyReceived = 0;
    if (!readReplyFrame(handle_, reply, output, output ? outputLength : 0, bodyReceived) ||
        reply.magic != platform::kReplyMagic || reply.status != platform::ReplyStatus::Completed) {
        return Result::Failed;
    }
    if (reply.bytesReturned > outputLength || (reply.bytesReturned > 0 && !output) ||
        bodyReceived > reply.bytesReturned) {
        return Result::Failed;
    }
    auto* body = static_cast<uint8_t*>(output);
    if (bodyReceived < reply.bytesReturned &&
        !platform::readAll(handle_, body + bodyReceived, reply.bytesReturned - bodyReceived)) {
        return Result::Failed;
    }
    *bytesReturned = reply.bytesReturned;
    return Result::Completed;
}

}  // namespace nerivo::detail
