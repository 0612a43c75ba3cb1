#include "device_server.h"

#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace nerivo::emulator {

struct RequestFrame {
    platform::RequestHeader header;
    Bytes input;
};

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(100);

bool sendReply(int fd, bool failed, const uint8_t* data, uint32_t size) {
    platform::ReplyHeader reply{platform::kReplyMagic,
                                failed ? platform::ReplyStatus::Failed : platform::ReplyStatus::Completed,
                                failed ? 0 : size, 0};
    return platform::writeAll(fd, &reply, sizeof reply, data, reply.bytesReturned);
}

// True once the client closed or shut down its end (a library that stops
// waiting for events).
bool peerGone(int fd) {
    pollfd watch{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&watch, 1, 0) <= 0) {
        return false;
    }
    return (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void logLine(const char* format, const std::string& detail) {
    std::fprintf(stderr, "nerivo-emulator: ");
    std::fprintf(stderr, format, detail.c_str());
    std::fprintf(stderr, "\n");
}

}  // namespace

DeviceServer::DeviceServer(EmulatorState& state, RequestTable table) : state_(state), table_(std::move(table)) {}

DeviceServer::~DeviceServer() { stop(); }

void DeviceServer::start() {
    std::filesystem::path socket(state_.options().socketPath);
    platform::makePrivateFolder(socket.parent_path().string());
    listener_ = platform::listenUnixSocket(socket.string(), 128);
    for (int i = 0; i < std::max(1, state_.options().workers); ++i) {
        workers_.emplace_back([this] { acceptLoop(); });
    }
}

void DeviceServer::stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    state_.events().close();
    if (listener_) {
        ::shutdown(listener_.get(), SHUT_RDWR);
    }
    for (auto& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    while (activeWaits_.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (listener_) {
        ::unlink(state_.options().socketPath.c_str());
        listener_.reset();
    }
}

void DeviceServer::acceptLoop() {
    while (!stopping_) {
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (!stopping_) {
                logLine("accept failed: %s", std::strerror(errno));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            continue;
        }
        serve(platform::UniqueFd(fd));
    }
}

void DeviceServer::serve(platform::UniqueFd connection) {
    if (!platform::peerIsSameUser(connection.get())) {
        logLine("%s", "refused a peer of another user");
        return;
    }
    timeval timeout{10, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    RequestFrame frame;
    if (!platform::readAll(connection.get(), &frame.header, sizeof frame.header)) {
        return;  // the client went away before sending anything
    }
    const auto& header = frame.header;
    if (header.magic != platform::kRequestMagic || header.inputLength > platform::kMaxFrameBytes ||
        header.outputCapacity > platform::kMaxFrameBytes) {
        logLine("%s", "malformed request frame; connection closed");
        return;
    }
    frame.input.resize(header.inputLength);
    if (header.inputLength > 0 && !platform::readAll(connection.get(), frame.input.data(), header.inputLength)) {
        logLine("%s", "truncated request frame; connection closed");
        return;
    }
    if (header.code == kWaitForEventCode && header.inputLength == 0) {
        ++activeWaits_;
        std::thread([this, fd = std::move(connection), token = header.clientToken,
                     capacity = header.outputCapacity]() mutable {
            serveWait(std::move(fd), token, capacity);
            --activeWaits_;
        }).detach();
        return;
    }
    dispatch(connection.get(), frame);
}

void DeviceServer::serveWait(platform::UniqueFd connection, uint64_t token, uint32_t capacity) {
    LoggedRequest entry;
    entry.code = kWaitForEventCode;
    entry.capacity = capacity;
    state_.events().registerClient(token);
    if (capacity < kEventRecordSize || state_.deviceIds().empty()) {
        // The driver fails the wait at once when no device is present.
        state_.events().clearClient(token);
        entry.failed = true;
        state_.log().append(entry);
        sendReply(connection.get(), true, nullptr, 0);
        return;
    }
    while (!state_.events().closed()) {
        if (peerGone(connection.get())) {
            return;
        }
        std::optional<EventRecord> record = state_.events().take(token, kWaitSlice);
        if (!record) {
            continue;
        }
        if (peerGone(connection.get()) || !sendReply(connection.get(), false, record->data(), kEventRecordSize)) {
            state_.events().putBack(token, *record);  // for the client's next wait
            return;
        }
        entry.returned = kEventRecordSize;
        state_.log().append(entry);
        return;
    }
    sendReply(connection.get(), true, nullptr, 0);
}

void DeviceServer::dispatch(int fd, const RequestFrame& frame) {
    const auto& header = frame.header;
    LoggedRequest entry;
    entry.code = header.code;
    entry.capacity = header.outputCapacity;

    auto answer = [&](bool failed, const Bytes& bytes) {
        entry.failed = failed;
        entry.returned = failed ? 0 : static_cast<uint32_t>(bytes.size());
        state_.log().append(entry);
        if (state_.options().verbose) {
            std::fprintf(stderr, "nerivo-emulator: code 0x%08X id %u in %zu cap %u -> %s %u\n", header.code,
                         entry.deviceId, entry.input.size(), header.outputCapacity, failed ? "failed" : "ok",
                         entry.returned);
        }
        sendReply(fd, failed, bytes.data(), entry.returned);
    };

    if (header.code == kEnumerateCode) {
        std::optional<Fault> fault = state_.faults().take(0, header.code);
        if (header.inputLength != 0 || (fault && fault->kind == FaultKind::Fail)) {
            answer(true, {});
            return;
        }
        // The client learns the current devices now; arrivals queued before
        // would only announce them a second time.
        state_.events().registerClient(header.clientToken);
        state_.events().clearClient(header.clientToken);
        Bytes ids;
        for (uint32_t id : state_.deviceIds()) {
            Bytes bytes = le32(id);
            ids.insert(ids.end(), bytes.begin(), bytes.end());
        }
        if (fault && fault->kind == FaultKind::ReplySize) {
            ids.resize(fault->replySize);
        }
        ids.resize(std::min<size_t>(ids.size(), std::min<uint32_t>(80, header.outputCapacity)));
        answer(false, ids);
        return;
    }

    if (frame.input.size() < 4) {
        answer(true, {});
        return;
    }
    Request request;
    request.code = header.code;
    request.deviceId = frame.input[0] | frame.input[1] << 8 | frame.input[2] << 16 |
                       static_cast<uint32_t>(frame.input[3]) << 24;
    request.payload = frame.input.data() + 4;
    request.payloadLength = frame.input.size() - 4;
    request.capacity = header.outputCapacity;
    entry.hasId = true;
    entry.deviceId = request.deviceId;
    entry.input.assign(frame.input.begin() + 4, frame.input.end());

    const RequestRow* row = table_.find(header.code);
    bool sizesOk = row && request.payloadLength >= row->minPayload && request.payloadLength <= row->maxPayload &&
                   (row->callerSized ? request.capacity >= row->minCapacity : request.capacity == row->replySize);
    if (!sizesOk) {
        answer(true, {});
        return;
    }

    std::optional<Fault> fault = state_.faults().take(request.deviceId, request.code);
    if (fault && fault->kind == FaultKind::Delay) {
        std::this_thread::sleep_for(fault->delay);
    }

    Reply reply;
    {
        std::lock_guard<std::mutex> lock(state_.devicesMutex());
        VirtualDevice* device = state_.findDevice(request.deviceId);
        if (!device) {
            reply = Reply::fail();
        } else if (fault && fault->kind == FaultKind::Fail) {
            reply = Reply::fail();
        } else if (auto override = device->replyOverrides.find(request.code);
                   override != device->replyOverrides.end()) {
            reply = Reply::of(override->second);
        } else {
            RequestContext context{state_, *device, request};
            reply = row->handler(context);
        }
    }
    if (!reply.failed && fault) {
        if (fault->kind == FaultKind::Empty) {
            reply.bytes.clear();
        } else if (fault->kind == FaultKind::ReplySize) {
            reply.bytes.resize(fault->replySize, 0);
        }
    }
    if (reply.bytes.size() > request.capacity) {
        reply.bytes.resize(request.capacity);
    }
    answer(reply.failed, reply.bytes);
}

}  // namespace nerivo::emulator
