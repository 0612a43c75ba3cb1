// The control device on Linux: a Unix-domain stream socket served by the
// device emulator (see platform/control_device_protocol.h). One connection
// stands for one open of the device and carries one request.

#include "control_device.h"

#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <sys/socket.h>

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
    platform::UniqueFd fd = platform::connectUnixSocket(platform::controlDevicePath());
    if (!fd) {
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
    if (!platform::readAll(handle_, &reply, sizeof reply) || reply.magic != platform::kReplyMagic) {
        return Result::Failed;
    }
    if (reply.status != platform::ReplyStatus::Completed) {
        return Result::Failed;
    }
    if (reply.bytesReturned > outputLength || (reply.bytesReturned > 0 && !output)) {
        return Result::Failed;
    }
    if (reply.bytesReturned > 0 && !platform::readAll(handle_, output, reply.bytesReturned)) {
        return Result::Failed;
    }
    *bytesReturned = reply.bytesReturned;
    return Result::Completed;
}

}  // namespace nerivo::detail
