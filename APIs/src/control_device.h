#pragma once

// The one seam between the library and the driver: an open handle on the
// driver's control device and the I/O control call on it. Everything else in
// the library builds on sendControlRequest (transport.h).

#include <cstdint>
#include <memory>
#include <mutex>

namespace nerivo::detail {

// Lets another thread break a blocking I/O control call (the event wait).
class WaitInterrupt {
public:
    // Breaks the call in flight, if any, and every later one until reset().
    void trigger();
    void reset();
    bool triggered() const;

private:
    friend class ControlDevice;
    bool attach(int handle);  // false when already triggered
    void detach();

    mutable std::mutex mutex_;
    bool triggered_ = false;
    int handle_ = -1;
};

class ControlDevice {
public:
    enum class Result { Completed, Failed };

    // Opens the control device; null when it cannot be opened.
    static std::unique_ptr<ControlDevice> open();
    ~ControlDevice();
    ControlDevice(const ControlDevice&) = delete;
    ControlDevice& operator=(const ControlDevice&) = delete;

    // One synchronous request. On Completed, *bytesReturned holds the number
    // of reply bytes written into output.
    Result ioControl(uint32_t code, const void* input, uint32_t inputLength, void* output,
                     uint32_t outputLength, uint32_t* bytesReturned, WaitInterrupt* interrupt = nullptr);

private:
    explicit ControlDevice(int handle) : handle_(handle) {}
    int handle_;
};

}  // namespace nerivo::detail
