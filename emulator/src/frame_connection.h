#pragma once

// One client connection of the control device socket: the request frame as
// it arrives, then the reply as it leaves. Both directions are non-blocking,
// so a client that stalls costs no thread; the owner parks the connection
// and comes back when the socket is ready or the deadline has passed.

#include "event_hub.h"

#include "platform/control_device_protocol.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace nerivo::emulator {

using SteadyClock = std::chrono::steady_clock;

enum class Progress { Done, Pending, Broken };

class FrameConnection {
public:
    enum class Stage { Reading, Waiting, Writing };

    FrameConnection(platform::UniqueFd fd, SteadyClock::time_point deadline);

    int fd() const { return fd_.get(); }
    Stage stage() const { return stage_; }
    SteadyClock::time_point deadline() const { return deadline_; }
    bool registered = false;  // known to the server's poll set

    // Reads what has arrived; Done once the whole frame is there. Broken:
    // the client went away or sent a malformed frame (logged).
    Progress readFrame();
    const platform::RequestHeader& header() const { return header_; }
    const uint8_t* input() const { return received_.data() + sizeof header_; }

    // An event wait with nothing to deliver yet; it has no deadline.
    void waitForEvent();
    // The reply is out: the client may send its next frame on the same
    // connection. Idle, the connection has no deadline; a frame that has
    // begun to arrive must be whole within `allowance`.
    void awaitNextFrame(SteadyClock::duration allowance);
    // The reply to send, within `deadline`; an event record it carries goes
    // back to the client's queue when nothing of it could be sent.
    void setReply(bool failed, std::vector<uint8_t> body, SteadyClock::time_point deadline);
    void setEventReply(const EventRecord& record, SteadyClock::time_point deadline);
    // Only the reply frame's first `bytes` go out; the connection then breaks.
    void cutReplyAfter(size_t bytes) { cutAfter_ = bytes; }
    Progress writeReply();
    // The event a reply that never left carries, for the client's next wait.
    std::optional<EventRecord> undeliveredEvent() const;

private:
    platform::UniqueFd fd_;
    Stage stage_ = Stage::Reading;
    SteadyClock::time_point deadline_;
    std::optional<SteadyClock::duration> nextFrameAllowance_;

    platform::RequestHeader header_{};
    bool headerKnown_ = false;
    std::vector<uint8_t> received_;

    platform::ReplyHeader replyHeader_{};
    std::vector<uint8_t> replyBody_;
    size_t sent_ = 0;
    std::optional<size_t> cutAfter_;
    bool carriesEvent_ = false;
};

}  // namespace nerivo::emulator
