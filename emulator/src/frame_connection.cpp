/*
 * Moves one request frame in and one reply out over a non-blocking socket, keeping its progress
 * between calls. readFrame gathers bytes until the length announced in the header is reached; the
 * owner then sets a reply, or parks the connection until an event arrives, and calls writeReply
 * until it stops answering Pending. awaitNextFrame resets the per-request state so that the same
 * connection can serve again. Each stage change also sets the deadline, which the owner has to
 * enforce, since nothing here checks it.
 */
#include "frame_connection.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nerivo::emulator {

namespace {

// Most frames are far smaller: one read takes header and input together.
constexpr size_t kReadPiece = 64 * 1024;

// Limiting the announced lengths here bounds what a client can make received_ hold, because
// reading goes on only after this check.
bool wellFormed(const platform::RequestHeader& header) {
    return header.magic == platform::kRequestMagic && header.inputLength <= platform::kMaxFrameBytes &&
           header.outputCapacity <= platform::kMaxFrameBytes;
}

}  // namespace

FrameConnection::FrameConnection(platform::UniqueFd fd, SteadyClock::time_point deadline)
    : fd_(std::move(fd)), deadline_(deadline) {}

Progress FrameConnection::readFrame() {
    // Shared by the connections a thread serves; its bytes are copied into received_ before the
    // next read, so nothing is carried over in it.
    thread_local std::vector<uint8_t> piece(kReadPiece);
    while (true) {
        size_t wanted = kReadPiece;
        if (headerKnown_) {
            // Once the header is known, ask only for what is missing. The subtraction cannot wrap
            // while the frame is incomplete; after Done it gives zero, so awaitNextFrame has to
            // run before the next read.
            wanted = std::min(wanted, sizeof header_ + header_.inputLength - received_.size());
        }
        const ssize_t got = ::recv(fd_.get(), piece.data(), wanted, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Progress::Pending;
        }
        if (got <= 0) {
            if (!received_.empty()) {
                std::fprintf(stderr, "nerivo-emulator: truncated request frame; connection closed\n");
            }
            return Progress::Broken;  // the client went away
        }
        // This must be tested before the insert below, while received_ still shows that a new
        // frame is starting. For a connection's first frame no allowance is set, so the
        // constructor's deadline stands.
        if (received_.empty() && nextFrameAllowance_) {
            deadline_ = SteadyClock::now() + *nextFrameAllowance_;
        }
        received_.insert(received_.end(), piece.begin(), piece.begin() + got);
        if (!headerKnown_ && received_.size() >= sizeof header_) {
            std::memcpy(&header_, received_.data(), sizeof header_);
            headerKnown_ = true;
            if (!wellFormed(header_)) {
                std::fprintf(stderr, "nerivo-emulator: malformed request frame; connection closed\n");
                return Progress::Broken;
            }
        }
        if (headerKnown_) {
            const size_t total = sizeof header_ + header_.inputLength;
            // A client has to wait for the reply before sending again; extra bytes read along with
            // the frame break the connection instead of being kept for later.
            if (received_.size() > total) {
                std::fprintf(stderr, "nerivo-emulator: bytes after the request frame; connection closed\n");
                return Progress::Broken;
            }
            if (received_.size() == total) {
                return Progress::Done;
            }
        }
    }
}

void FrameConnection::waitForEvent() {
    stage_ = Stage::Waiting;
    deadline_ = SteadyClock::time_point::max();
}

void FrameConnection::awaitNextFrame(SteadyClock::duration allowance) {
    stage_ = Stage::Reading;
    deadline_ = SteadyClock::time_point::max();
    nextFrameAllowance_ = allowance;
    header_ = {};
    headerKnown_ = false;
    received_.clear();
    replyBody_.clear();
    sent_ = 0;
    cutAfter_.reset();
    carriesEvent_ = false;
}

void FrameConnection::setReply(bool failed, std::vector<uint8_t> body, SteadyClock::time_point deadline) {
    stage_ = Stage::Writing;
    deadline_ = deadline;
    replyBody_ = failed ? std::vector<uint8_t>() : std::move(body);
    // The length comes from replyBody_ after the move, so a failed reply announces zero bytes
    // whatever body was passed.
    replyHeader_ = {platform::kReplyMagic,
                    failed ? platform::ReplyStatus::Failed : platform::ReplyStatus::Completed,
                    static_cast<uint32_t>(replyBody_.size()), 0};
    sent_ = 0;
    // A cut from an earlier reply is dropped here, so cutReplyAfter takes effect only when called
    // after the reply is set.
    cutAfter_.reset();
    carriesEvent_ = false;
}

void FrameConnection::setEventReply(const EventRecord& record, SteadyClock::time_point deadline) {
    setReply(false, std::vector<uint8_t>(record.begin(), record.end()), deadline);
    // Set last, because setReply clears the flag.
    carriesEvent_ = true;
}

Progress FrameConnection::writeReply() {
    const size_t total = std::min(sizeof replyHeader_ + replyBody_.size(), cutAfter_.value_or(SIZE_MAX));
    while (sent_ < total) {
        iovec parts[2];
        size_t count = 0;
        if (sent_ < sizeof replyHeader_) {
            parts[count++] = {reinterpret_cast<char*>(&replyHeader_) + sent_, sizeof replyHeader_ - sent_};
        }
        const size_t bodySent = sent_ > sizeof replyHeader_ ? sent_ - sizeof replyHeader_ : 0;
        if (bodySent < replyBody_.size()) {
            parts[count++] = {replyBody_.data() + bodySent, replyBody_.size() - bodySent};
        }
        // Trims both parts to what may still go out. With a cut at 5 bytes and nothing sent, the
        // header part shrinks to 5 and the body part to 0.
        for (size_t i = 0, room = total - sent_; i < count; ++i) {
            parts[i].iov_len = std::min(parts[i].iov_len, room);
            room -= parts[i].iov_len;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t wrote = ::sendmsg(fd_.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Progress::Pending;
        }
        if (wrote <= 0) {
            return Progress::Broken;
        }
        sent_ += static_cast<size_t>(wrote);
    }
    // Any cut ends in Broken, even one longer than the reply, which then goes out whole first; a
    // cut of 0 sends nothing.
    return cutAfter_ ? Progress::Broken : Progress::Done;
}

std::optional<EventRecord> FrameConnection::undeliveredEvent() const {
    // A single sent byte counts as delivery, so the event is not offered twice.
    if (!carriesEvent_ || sent_ > 0) {
        return std::nullopt;
    }
    EventRecord record;
    std::copy(replyBody_.begin(), replyBody_.end(), record.begin());
    return record;
}

}  // namespace nerivo::emulator
