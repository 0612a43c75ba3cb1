// A stand-in at the other end of a Unix socket, for tests and benchmarks:
//   socket_peer answer PATH [WORKERS]  speaks the control device protocol and
//                                      completes every request with 0x5A bytes
//                                      (anybody may pose as the driver), one
//                                      after another on a connection until
//                                      the client closes it, as a driver does;
//   socket_peer floor PATH [WORKERS]   reads 40 bytes, writes 48 and closes:
//                                      the least one round trip can cost.
// Runs until killed.

#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using nerivo::platform::UniqueFd;

constexpr size_t kFloorRequest = 40;
constexpr size_t kFloorReply = 48;
constexpr uint32_t kMaxAnswer = 64 * 1024;

// One request and its reply; false once the connection ended.
bool answer(int fd) {
    nerivo::platform::RequestHeader request{};
    if (!nerivo::platform::readAll(fd, &request, sizeof request) || request.inputLength > kMaxAnswer) {
        return false;
    }
    std::vector<uint8_t> input(request.inputLength);
    if (!nerivo::platform::readAll(fd, input.data(), input.size())) {
        return false;
    }
    const uint32_t size = std::min(request.outputCapacity, kMaxAnswer);
    std::vector<uint8_t> body(size, 0x5A);
    nerivo::platform::ReplyHeader reply{nerivo::platform::kReplyMagic, nerivo::platform::ReplyStatus::Completed,
                                        size, 0};
    return nerivo::platform::writeAll(fd, &reply, sizeof reply, body.data(), body.size());
}

// A connection the client keeps between requests must not hold up a worker.
void answerUntilClosed(UniqueFd connection) {
    while (answer(connection.get())) {
    }
}

void floor(int fd) {
    char request[kFloorRequest];
    char reply[kFloorReply] = {};
    if (nerivo::platform::readAll(fd, request, sizeof request)) {
        nerivo::platform::writeAll(fd, reply, sizeof reply);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "answer") != 0 && std::strcmp(argv[1], "floor") != 0)) {
        std::fprintf(stderr, "usage: socket_peer answer|floor PATH [WORKERS]\n");
        return 2;
    }
    const bool floorMode = std::strcmp(argv[1], "floor") == 0;
    const int workers = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    UniqueFd listener;
    try {
        listener = nerivo::platform::listenUnixSocket(argv[2], 128);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "socket_peer: %s\n", error.what());
        return 1;
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([&] {
            while (true) {
                UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (!connection) {
                    continue;
                }
                if (floorMode) {
                    floor(connection.get());
                } else {
                    std::thread(answerUntilClosed, std::move(connection)).detach();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}
