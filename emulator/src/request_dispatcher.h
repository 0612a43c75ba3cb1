#pragma once

// Answers one request frame from the request table, with the injected
// faults and the strict wire rules, and writes it to the request log. Event
// waits are the server's: they may have to wait.

#include "emulator_state.h"
#include "request_table.h"

#include "platform/control_device_protocol.h"

#include <optional>

namespace nerivo::emulator {

struct Answer {
    bool failed = false;
    Bytes bytes;
    // The connection closes once this many bytes of the reply frame are out.
    std::optional<size_t> cutAfter;
};

class RequestDispatcher {
public:
    RequestDispatcher(EmulatorState& state, RequestTable table);

    Answer answer(const platform::RequestHeader& header, const uint8_t* input);

    // Logs an event wait and how it ended.
    void logWait(uint32_t capacity, bool failed, const std::string& refusal = {});

private:
    Answer enumerate(const platform::RequestHeader& header, LoggedRequest& entry);
    Answer deviceRequest(const platform::RequestHeader& header, const uint8_t* input, LoggedRequest& entry);
    Answer finish(LoggedRequest& entry, bool failed, Bytes bytes);

    EmulatorState& state_;
    RequestTable table_;
};

}  // namespace nerivo::emulator
