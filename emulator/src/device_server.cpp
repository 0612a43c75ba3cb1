#include "device_server.h"

#include "platform/socket_io.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace nerivo::emulator {

namespace {

// Keys of the poll set that are not connections.
constexpr uint64_t kListenerKey = 0;
constexpr uint64_t kWakeupKey = 1;
constexpr uint64_t kFirstParking = 2;

constexpr int kSweepIntervalMs = 250;

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

void logLine(const char* text) { std::fprintf(stderr, "nerivo-emulator: %s\n", text); }

}  // namespace

DeviceServer::DeviceServer(EmulatorState& state, RequestTable table)
    : state_(state), dispatcher_(state, std::move(table)), nextParking_(kFirstParking) {}

DeviceServer::~DeviceServer() { stop(); }

void DeviceServer::start() {
    std::filesystem::path socket(state_.options().socketPath);
    platform::makePrivateFolder(socket.parent_path().string());
    listener_ = platform::listenUnixSocket(socket.string(), 1024);
    ::fcntl(listener_.get(), F_SETFL, ::fcntl(listener_.get(), F_GETFL) | O_NONBLOCK);
    poll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    wakeup_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!poll_ || !wakeup_) {
        throw std::runtime_error(std::string("cannot set up the poll set: ") + std::strerror(errno));
    }
    epoll_event wakeup{EPOLLIN, {}};
    wakeup.data.u64 = kWakeupKey;
    if (!watchListener(EPOLL_CTL_ADD) || ::epoll_ctl(poll_.get(), EPOLL_CTL_ADD, wakeup_.get(), &wakeup) != 0) {
        throw std::runtime_error(std::string("cannot set up the poll set: ") + std::strerror(errno));
    }
    state_.events().setListener([this] { wake(); });
    for (int i = 0; i < std::max(1, state_.options().workers); ++i) {
        workers_.emplace_back([this] { workerLoop(); });
    }
}

void DeviceServer::stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    state_.events().setListener(nullptr);
    state_.events().close();
    if (wakeup_) {
        wake();
    }
    for (auto& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    // The driver fails the waits still open when it goes.
    std::map<uint64_t, ConnectionPtr> left;
    {
        std::lock_guard<std::mutex> lock(parkedMutex_);
        left.swap(parked_);
    }
    for (auto& [parking, connection] : left) {
        if (connection->stage() == FrameConnection::Stage::Waiting) {
            connection->setReply(true, {}, SteadyClock::now());
            connection->writeReply();
        }
    }
    if (listener_) {
        ::unlink(state_.options().socketPath.c_str());
        listener_.reset();
    }
}

// One worker at a time takes the listener and hands it back after its
// accept: without that every worker wakes for a connection and all but one
// find nothing to accept.
bool DeviceServer::watchListener(int operation) {
    epoll_event listen{EPOLLIN | EPOLLONESHOT, {}};
    listen.data.u64 = kListenerKey;
    return ::epoll_ctl(poll_.get(), operation, listener_.get(), &listen) == 0;
}

void DeviceServer::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeup_.get(), &one, sizeof one);
}

void DeviceServer::workerLoop() {
    while (!stopping_) {
        epoll_event ready;
        const int count = ::epoll_wait(poll_.get(), &ready, 1, kSweepIntervalMs);
        if (stopping_) {
            break;
        }
        if (count == 1) {
            if (ready.data.u64 == kListenerKey) {
                acceptOne();
            } else if (ready.data.u64 == kWakeupKey) {
                uint64_t drained;
                if (::read(wakeup_.get(), &drained, sizeof drained) == sizeof drained) {
                    deliverEvents();
                }
            } else {
                resume(ready.data.u64);
            }
        }
        closeExpired();
    }
}

// Takes one waiting connection. The listener stays ready while more wait, so
// a worker that has just finished one finds the next at once in the poll set.
void DeviceServer::acceptOne() {
    platform::UniqueFd fd;
    do {
        fd.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    } while (!fd && errno == EINTR);
    const int acceptError = errno;
    watchListener(EPOLL_CTL_MOD);
    errno = acceptError;
    if (!fd) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) {
            std::fprintf(stderr, "nerivo-emulator: accept failed: %s\n", std::strerror(errno));
        }
        return;
    }
    if (!platform::peerIsSameUser(fd.get())) {
        logLine("refused a peer of another user");
        return;
    }
    advance(std::make_unique<FrameConnection>(std::move(fd), SteadyClock::now() + state_.options().clientDeadline));
}

void DeviceServer::resume(uint64_t parking) {
    ConnectionPtr connection;
    {
        std::lock_guard<std::mutex> lock(parkedMutex_);
        auto found = parked_.find(parking);
        if (found == parked_.end()) {
            return;  // already answered, closed or parked again since
        }
        connection = std::move(found->second);
        parked_.erase(found);
    }
    if (connection->stage() == FrameConnection::Stage::Waiting) {
        return;  // a waiting client hung up (or broke the protocol): the wait ends
    }
    advance(std::move(connection));
}

// Moves a connection on as far as its socket allows, then parks it or lets
// it close.
void DeviceServer::advance(ConnectionPtr connection) {
    switch (connection->stage()) {
    case FrameConnection::Stage::Reading:
        switch (connection->readFrame()) {
        case Progress::Pending: park(std::move(connection), EPOLLIN | EPOLLRDHUP); return;
        case Progress::Broken: return;
        case Progress::Done: answerFrame(std::move(connection)); return;
        }
        return;
    case FrameConnection::Stage::Writing:
        switch (connection->writeReply()) {
        case Progress::Pending: park(std::move(connection), EPOLLOUT); return;
        case Progress::Done:
            // The client's next request comes on the same connection, if it
            // keeps it; readiness says when, so no read is tried now.
            connection->awaitNextFrame(state_.options().clientDeadline);
            park(std::move(connection), EPOLLIN | EPOLLRDHUP);
            return;
        case Progress::Broken:
            if (std::optional<EventRecord> event = connection->undeliveredEvent()) {
                state_.events().putBack(connection->header().clientToken, *event);
            }
            return;
        }
        return;
    case FrameConnection::Stage::Waiting: park(std::move(connection), EPOLLRDHUP | EPOLLIN); return;
    }
}

void DeviceServer::answerFrame(ConnectionPtr connection) {
    const platform::RequestHeader& header = connection->header();
    if (header.code == kWaitForEventCode && header.inputLength == 0) {
        startWait(std::move(connection));
        return;
    }
    Answer answer = dispatcher_.answer(header, connection->input());
    connection->setReply(answer.failed, std::move(answer.bytes), SteadyClock::now() + state_.options().clientDeadline);
    if (answer.cutAfter) {
        connection->cutReplyAfter(*answer.cutAfter);
    }
    advance(std::move(connection));
}

// A queued event goes out at once, also when the last device has gone (its
// removal must reach the client); only a client with nothing queued hears
// "no device".
void DeviceServer::startWait(ConnectionPtr connection) {
    const platform::RequestHeader& header = connection->header();
    if (header.outputCapacity != kEventRecordSize) {
        dispatcher_.logWait(header.outputCapacity, true, "the wait takes a 4108-byte reply buffer");
        connection->setReply(true, {}, SteadyClock::now() + state_.options().clientDeadline);
        advance(std::move(connection));
        return;
    }
    state_.events().registerClient(header.clientToken);
    const std::optional<Fault> fault = state_.faults().take(0, kWaitForEventCode);
    if (fault && (fault->kind == FaultKind::Fail || fault->kind == FaultKind::Cut)) {
        if (fault->kind == FaultKind::Fail) {
            // A driver that fails its waiter and loses what it had queued.
            state_.events().dropQueued(header.clientToken);
        }
        dispatcher_.logWait(header.outputCapacity, true);
        connection->setReply(true, {}, SteadyClock::now() + state_.options().clientDeadline);
        if (fault->kind == FaultKind::Cut) {
            // The wait ends with its connection; the queue stays for the next.
            connection->cutReplyAfter(fault->replySize);
        }
        advance(std::move(connection));
        return;
    }
    if (std::optional<EventRecord> record = state_.events().tryTake(header.clientToken)) {
        dispatcher_.logWait(header.outputCapacity, false);
        connection->setEventReply(*record, SteadyClock::now() + state_.options().clientDeadline);
        advance(std::move(connection));
        return;
    }
    if (state_.deviceIds().empty() || state_.events().closed()) {
        dispatcher_.logWait(header.outputCapacity, true);
        connection->setReply(true, {}, SteadyClock::now() + state_.options().clientDeadline);
        advance(std::move(connection));
        return;
    }
    connection->waitForEvent();
    advance(std::move(connection));
    deliverEvents();  // an event posted before the wait was parked
}

void DeviceServer::deliverEvents() {
    std::vector<ConnectionPtr> delivering;
    {
        std::lock_guard<std::mutex> lock(parkedMutex_);
        for (auto it = parked_.begin(); it != parked_.end();) {
            FrameConnection& connection = *it->second;
            if (connection.stage() != FrameConnection::Stage::Waiting) {
                ++it;
                continue;
            }
            std::optional<EventRecord> record = state_.events().tryTake(connection.header().clientToken);
            if (!record) {
                ++it;
                continue;
            }
            connection.setEventReply(*record, SteadyClock::now() + state_.options().clientDeadline);
            delivering.push_back(std::move(it->second));
            it = parked_.erase(it);
        }
    }
    for (auto& connection : delivering) {
        dispatcher_.logWait(connection->header().outputCapacity, false);
        advance(std::move(connection));
    }
}

// Registration and the map change under one lock, so that no other worker
// sees the readiness of a connection that is not parked yet, and no sweep
// closes one between the two. Every parking has its own key: a worker may
// still hold the readiness of an earlier one (an event wait answered from
// the queue leaves its interest armed), which must not be taken for news of
// the connection's present stage.
void DeviceServer::park(ConnectionPtr connection, uint32_t readiness) {
    std::lock_guard<std::mutex> lock(parkedMutex_);
    if (stopping_ && connection->stage() != FrameConnection::Stage::Waiting) {
        return;
    }
    const uint64_t parking = nextParking_++;
    epoll_event interest{readiness | EPOLLONESHOT, {}};
    interest.data.u64 = parking;
    const int operation = connection->registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(poll_.get(), operation, connection->fd(), &interest) != 0) {
        std::fprintf(stderr, "nerivo-emulator: cannot watch a connection: %s\n", std::strerror(errno));
        return;
    }
    connection->registered = true;
    parked_.emplace(parking, std::move(connection));
}

void DeviceServer::closeExpired() {
    const int64_t now = steadyMs();
    int64_t due = nextSweep_.load();
    if (now < due || !nextSweep_.compare_exchange_strong(due, now + kSweepIntervalMs)) {
        return;
    }
    std::vector<ConnectionPtr> expired;
    {
        const SteadyClock::time_point moment = SteadyClock::now();
        std::lock_guard<std::mutex> lock(parkedMutex_);
        for (auto it = parked_.begin(); it != parked_.end();) {
            if (it->second->deadline() <= moment) {
                expired.push_back(std::move(it->second));
                it = parked_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!expired.empty()) {
        std::fprintf(stderr, "nerivo-emulator: closed %zu connection(s) of clients too slow to send or read\n",
                     expired.size());
    }
    for (auto& connection : expired) {
        if (std::optional<EventRecord> event = connection->undeliveredEvent()) {
            state_.events().putBack(connection->header().clientToken, *event);
        }
    }
}

}  // namespace nerivo::emulator
