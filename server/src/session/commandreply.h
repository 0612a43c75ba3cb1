#pragma once

// The answer of every command of the capture session. The route sends the
// JSON text with the HTTP status; the result code (a SessionResult) and the
// command (a SessionCommand) only shape that text.

#include <cstdint>
#include <string>

struct CommandReply {
    uint32_t result_code = 0;
    uint32_t command = 0;
    uint32_t http_status = 200;
    // The general message.
    std::string message;
    // The body the route sends.
    std::string json;
};
