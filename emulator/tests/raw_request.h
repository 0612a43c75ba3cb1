#pragma once

// Requests to the emulator's control device socket as raw frames, for tests
// that send what no library would, or hold a connection open.

#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <cstdint>
#include <vector>

namespace nerivo::testing {

// Connects and sends one request frame; an invalid fd when that failed.
inline platform::UniqueFd sendRequest(const std::string& socket, uint32_t code, const std::vector<uint8_t>& input,
                                      uint32_t capacity, uint64_t token = 42) {
    platform::UniqueFd fd = platform::connectUnixSocket(socket);
    platform::RequestHeader header{platform::kRequestMagic, code, static_cast<uint32_t>(input.size()), capacity,
                                   token};
    if (!fd || !platform::writeAll(fd.get(), &header, sizeof header, input.data(), input.size())) {
        return platform::UniqueFd();
    }
    return fd;
}

struct RawReply {
    int status = -1;  // 0 completed, 1 failed, -1 the connection broke
    std::vector<uint8_t> bytes;
};

inline RawReply readReply(int fd) {
    RawReply result;
    platform::ReplyHeader reply;
    if (fd < 0 || !platform::readAll(fd, &reply, sizeof reply)) {
        return result;
    }
    result.bytes.resize(reply.bytesReturned);
    if (!platform::readAll(fd, result.bytes.data(), result.bytes.size())) {
        return result;
    }
    result.status = static_cast<int>(reply.status);
    return result;
}

// One request as the library sends it, and its reply.
inline RawReply roundTrip(const std::string& socket, uint32_t code, const std::vector<uint8_t>& input,
                          uint32_t capacity, uint64_t token = 42) {
    platform::UniqueFd fd = sendRequest(socket, code, input, capacity, token);
    return readReply(fd.get());
}

// The device id followed by the payload.
inline std::vector<uint8_t> addressed(uint32_t deviceId, std::vector<uint8_t> payload = {}) {
    std::vector<uint8_t> input = {static_cast<uint8_t>(deviceId), static_cast<uint8_t>(deviceId >> 8),
                                  static_cast<uint8_t>(deviceId >> 16), static_cast<uint8_t>(deviceId >> 24)};
    input.insert(input.end(), payload.begin(), payload.end());
    return input;
}

}  // namespace nerivo::testing
