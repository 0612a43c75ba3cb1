// The connections the library keeps between requests change nothing a caller
// sees: a request whose connection ends once it was sent fails, and runs
// once; and they go with the library: its stop, its unload and a forked
// child close them. Against a real emulator process.

#include "byte_codec.h"
#include "emulator_process.h"
#include "eventually.h"
#include "library_fixture.h"
#include "request_codes.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using nerivo::testing::EmulatorProcess;
using nerivo::testing::eventually;
using nerivo::testing::listedDevices;
using namespace nerivo::detail;

namespace {

constexpr int kThreads = 16;

// This process's sockets connected to path. Only reads and system calls
// that allocate nothing of ours: a forked child of a threaded process calls
// it too.
int connectionsTo(const std::string& path) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == ::dirfd(folder)) {
            continue;
        }
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sun_family == AF_UNIX &&
            std::strncmp(peer.sun_path, path.c_str(), sizeof peer.sun_path) == 0) {
            ++count;
        }
    }
    ::closedir(folder);
    return count;
}

int32_t readVersions() {
    uint8_t reply[12] = {};
    return sendControlRequest(1, code::ReadVersions, nullptr, 0, reply, sizeof reply);
}

class KeptConnectionTest : public ::testing::Test {
protected:
    EmulatorProcess emulator;

    // The next request of this thread goes out on a kept connection.
    void keepAConnection() { ASSERT_EQ(readVersions(), 12); }

    void cutNext(uint32_t code, uint32_t id, uint32_t replyBytes) {
        emulator.control({{"cmd", "fault"}, {"id", id}, {"code", code}, {"kind", "cut"}, {"size", replyBytes}});
    }
};

// The device side runs the request and only then replies: a connection that
// ends before the reply is whole cannot tell "not taken" from "done", so the
// request is not sent again. Whatever part of the reply got out.
TEST_F(KeptConnectionTest, ARequestWhoseConnectionEndsOnceSentRunsOnceAndFails) {
    struct Case {
        const char* what;
        uint32_t code;
        uint32_t id;
        uint32_t capacity;
        uint32_t replyBytes;  // of the reply frame, before the connection ends
    };
    const Case cases[] = {
        {"settings save", code::SaveSettings, 1, 0, 0},
        {"packet-filter save", code::SavePacketFilter, 2, 0, 0},
        {"disk-dump stop", code::DiskDumpStop, 1, 0, 0},
        {"a read, no reply", code::ReadVersions, 1, 12, 0},
        {"a read, half the reply header", code::ReadVersions, 1, 12, 8},
        {"a read, the reply header alone", code::ReadVersions, 1, 12, 16},
        {"a read, part of the reply body", code::ReadVersions, 1, 12, 20},
    };
    for (const Case& c : cases) {
        keepAConnection();
        cutNext(c.code, c.id, c.replyBytes);
        emulator.mark();
        std::vector<uint8_t> reply(c.capacity);
        EXPECT_EQ(sendControlRequest(c.id, c.code, nullptr, 0, reply.data(), static_cast<int32_t>(reply.size())),
                  kTransportFailed)
            << c.what;
        EXPECT_EQ(emulator.requests(c.code).size(), 1u) << c.what;
    }

    keepAConnection();
    cutNext(code::EnumerateDevices, 0, 0);
    emulator.mark();
    bool answered = true;
    EXPECT_TRUE(enumerateDeviceIds(&answered).empty());
    EXPECT_FALSE(answered);
    EXPECT_EQ(emulator.requests(code::EnumerateDevices).size(), 1u);

    // The same request once more is a new call: it runs, and succeeds.
    emulator.mark();
    EXPECT_EQ(readVersions(), 12);
    EXPECT_EQ(emulator.requests(code::ReadVersions).size(), 1u);
}

// An event wait is a request like the others: one that ends with its
// connection fails, and the events queued meanwhile go to the next waits.
TEST_F(KeptConnectionTest, AnEventWaitWhoseConnectionEndsFailsAndLosesNothing) {
    keepAConnection();
    enumerateDeviceIds();  // makes this process's event queue
    for (const uint32_t device : {1u, 2u}) {
        emulator.control({{"cmd", "post_disk_dump"}, {"id", device}, {"running", true}, {"status", 0}});
    }
    cutNext(code::WaitForEvent, 0, 0);
    emulator.mark();
    uint8_t record[4108] = {};
    EXPECT_EQ(waitForDeviceEvent(record), NerivoAPIRet_Unsupported);
    EXPECT_EQ(emulator.requests(code::WaitForEvent).size(), 1u);

    for (const uint32_t device : {1u, 2u}) {
        ASSERT_EQ(waitForDeviceEvent(record), 0);
        ASSERT_EQ(loadLE<uint32_t>(record + 0), device);
        EXPECT_EQ(loadLE<uint32_t>(record + 4), 4u);
    }
}

// A forked child must not send into the connections it inherited, the idle
// ones nor those other threads of the parent were using (here waiting for
// events): it closes them all and makes its own.
TEST_F(KeptConnectionTest, AForkedChildClosesEveryInheritedConnection) {
    std::array<WaitInterrupt, kThreads> interrupts;
    std::vector<std::future<int32_t>> waits;
    for (WaitInterrupt& interrupt : interrupts) {
        waits.push_back(std::async(std::launch::async, [&interrupt] {
            uint8_t record[4108];
            return waitForDeviceEvent(record, &interrupt);
        }));
    }
    ASSERT_TRUE(eventually([&] { return connectionsTo(emulator.socketPath()) == kThreads; }))
        << connectionsTo(emulator.socketPath()) << " connections";
    keepAConnection();
    ASSERT_EQ(connectionsTo(emulator.socketPath()), kThreads + 1);

    emulator.mark();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int inherited = connectionsTo(emulator.socketPath());
        if (inherited != 0) {
            ::_exit(10 + std::min(inherited, 100));
        }
        ::_exit(readVersions() == 12 && connectionsTo(emulator.socketPath()) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "exit status " << WEXITSTATUS(status) << " (10 + connections the child kept; 1: its request failed)";
    EXPECT_EQ(emulator.requests(code::ReadVersions).size(), 1u);

    // The parent's connections are untouched: its waits still wait, and the
    // next event reaches one of them.
    emulator.control({{"cmd", "post_disk_dump"}, {"id", 2}, {"running", true}, {"status", 0}});
    ASSERT_TRUE(eventually([&] {
        for (auto& wait : waits) {
            if (wait.valid() && wait.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                return true;
            }
        }
        return false;
    }));
    int delivered = 0;
    for (size_t i = 0; i < waits.size(); ++i) {
        if (waits[i].wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            delivered += waits[i].get() == 0;
        } else {
            interrupts[i].trigger();
            EXPECT_EQ(waits[i].get(), NerivoAPIRet_Unsupported);
        }
    }
    EXPECT_EQ(delivered, 1);
}

// Requests from many threads at once, so that the library keeps as many
// connections as it may.
template <typename Request>
void requestFromManyThreads(Request request) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ++ready;
            while (ready < kThreads) {
                std::this_thread::yield();
            }
            for (int round = 0; round < 20; ++round) {
                request();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

class LibraryConnectionsTest : public nerivo::testing::LibraryTest {};

TEST_F(LibraryConnectionsTest, UninitializeClosesTheKeptConnections) {
    requestFromManyThreads([] { EXPECT_EQ(readVersions(), 12); });
    ASSERT_GT(connectionsTo(emulator().socketPath()), 1);
    ASSERT_EQ(NerivoAPIUninitialize(), 0);
    EXPECT_EQ(connectionsTo(emulator().socketPath()), 0);

    // The library starts again and makes new ones.
    ASSERT_EQ(NerivoAPIInitialize(), 0);
    EXPECT_TRUE(eventually([&] { return listedDevices() == initialDevices(); }));
    EXPECT_EQ(readVersions(), 12);
}

// The shared library as programs load it, loaded and unloaded in turn, with
// the library running when it goes.
TEST(LibraryUnload, UnloadingClosesTheKeptConnections) {
    EmulatorProcess emulator;
    for (int cycle = 0; cycle < 3; ++cycle) {
        void* library = ::dlopen(NERIVO_API_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        auto initialize = reinterpret_cast<decltype(&NerivoAPIInitialize)>(::dlsym(library, "NerivoAPIInitialize"));
        auto getFeatures = reinterpret_cast<decltype(&NerivoAPIGetDeviceFeatures)>(
            ::dlsym(library, "NerivoAPIGetDeviceFeatures"));
        ASSERT_TRUE(initialize && getFeatures);
        ASSERT_EQ(initialize(), 0);
        ASSERT_TRUE(eventually([&] {
            NerivoAPIDeviceFeatures features{};
            return getFeatures(1, &features) == 0;
        }));
        requestFromManyThreads([&] {
            NerivoAPIDeviceFeatures features{};
            EXPECT_EQ(getFeatures(1, &features), 0);
        });
        ASSERT_GT(connectionsTo(emulator.socketPath()), 1);

        ASSERT_EQ(::dlclose(library), 0);
        ASSERT_EQ(::dlopen(NERIVO_API_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
        EXPECT_EQ(connectionsTo(emulator.socketPath()), 0) << "cycle " << cycle;
    }
}

}  // namespace
