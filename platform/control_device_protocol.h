#pragma once

// Wire protocol of the control device on Linux: the stand-in for one
// DeviceIoControl call on the driver's control device, over a Unix-domain
// stream socket: the client sends one request frame (header and input
// bytes), the device side answers with one reply frame (header and output
// bytes). The client may then send its next request on the same connection
// or close it; it never sends a frame before the previous reply is read.
//
// All header fields are little-endian, as on the machines this runs on.

#include <cstdint>
#include <string>

namespace nerivo::platform {

constexpr uint32_t kRequestMagic = 0x3858564E;  // "NVX8"
constexpr uint32_t kReplyMagic = 0x5258564E;    // "NVXR"

// The largest input or output a frame may carry (memory capture reads go up
// to a few MiB); larger frames are refused as malformed.
constexpr uint32_t kMaxFrameBytes = 64u * 1024u * 1024u;

struct RequestHeader {
    uint32_t magic;
    uint32_t code;            // I/O control code
    uint32_t inputLength;     // bytes that follow the header
    uint32_t outputCapacity;  // size of the caller's reply buffer
    uint64_t clientToken;     // names the caller's event queue
};
static_assert(sizeof(RequestHeader) == 24);

enum class ReplyStatus : uint32_t { Completed = 0, Failed = 1 };

struct ReplyHeader {
    uint32_t magic;
    ReplyStatus status;
    uint32_t bytesReturned;  // output bytes that follow the header
    uint32_t reserved;
};
static_assert(sizeof(ReplyHeader) == 16);

// Environment variable that names the control device socket.
constexpr const char* kControlDeviceEnv = "NERIVO_CONTROL_DEVICE";

// The socket path: $NERIVO_CONTROL_DEVICE, else
// $XDG_RUNTIME_DIR/nerivo/VX8Control, else /tmp/nerivo-<uid>/VX8Control.
std::string controlDevicePath();

}  // namespace nerivo::platform
