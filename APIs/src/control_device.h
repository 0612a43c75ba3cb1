#pragma once

// The one seam between the library and the driver: an open handle on the
// driver's control device and the I/O control call on it. Everything else in
// the library builds on sendControlRequest (transport.h).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace nerivo::platform {
struct RequestHeader;
}

namespace nerivo::detail {

// A connection as a request holds it: its descriptor and the number it was
// leased under (no number is given twice).
struct Lease {
    int fd = -1;
    uint64_t number = 0;
};

// Closes the connections kept between requests; those in use close when
// their request ends. The library's stop calls it.
void closeKeptConnections();
// The library goes (unload, exit): the kept connections close, and their
// memory goes unless a request still runs.
void releaseConnections();

// Lets another thread break a blocking I/O control call (the event wait).
class WaitInterrupt {
public:
    // Breaks the call in flight, if any, and every later one until reset().
    void trigger();
    void reset();
    bool triggered() const;

private:
    friend class ControlDevice;
    bool attach(const Lease& lease);  // false when already triggered
    void detach();

    mutable std::mutex mutex_;
    bool triggered_ = false;
    Lease lease_;
};

class ControlDevice {
public:
    // CannotOpen: the kept connection had been closed by the device side and
    // no new one could be opened (no driver, or not a trusted one).
    enum class Result { Completed, Failed, CannotOpen };

    // Opens the control device; null when it cannot be opened. A connection
    // a closed device left in good order is taken again: its peer was
    // checked when it was made.
    static std::unique_ptr<ControlDevice> open();
    // Keeps the connection for the next open when its last request ended
    // with the whole reply read, else closes it.
    ~ControlDevice();
    ControlDevice(const ControlDevice&) = delete;
    ControlDevice& operator=(const ControlDevice&) = delete;

    // One synchronous request. On Completed, *bytesReturned holds the number
    // of reply bytes written into output.
    Result ioControl(uint32_t code, const void* input, uint32_t inputLength, void* output,
                     uint32_t outputLength, uint32_t* bytesReturned, WaitInterrupt* interrupt = nullptr);

private:
    ControlDevice(Lease lease, std::string path, bool kept) : lease_(lease), path_(std::move(path)), kept_(kept) {}
    // Stale: a kept connection the device side had closed before any of the
    // request was written.
    enum class Exchange { Completed, Failed, Stale };
    Exchange exchange(const platform::RequestHeader& request, const void* input, void* output,
                      uint32_t* bytesReturned, WaitInterrupt* interrupt);
    // A new connection in place of this one, its peer checked.
    bool reconnect();

    Lease lease_;
    std::string path_;
    bool kept_;              // taken from the idle connections
    bool reusable_ = false;  // the last request left nothing unread
};

}  // namespace nerivo::detail
