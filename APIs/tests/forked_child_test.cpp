// A child made by fork() inherits the library's memory but none of its
// threads: it ends, calls the library or starts it again without waiting for
// anything of its parent, gets its own events, and leaves the parent as it
// was. Against a real emulator process.

#include "child_process.h"
#include "firmware_image_file.h"
#include "library_fixture.h"
#include "platform/unique_fd.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using nerivo::testing::ChildProcess;
using nerivo::testing::describeWaitStatus;
using nerivo::testing::eventually;
using nerivo::testing::LibraryTest;
using namespace nerivo::detail;

namespace {

// Long enough for a loaded two-core machine; a child still running then hangs.
constexpr auto kChildLimit = std::chrono::seconds(30);

// ThreadSanitizer cannot follow a thread started in a child of a threaded
// process (it takes the thread for one of the parent's, and ends the child).
#ifdef __SANITIZE_THREAD__
constexpr bool kChildMayStartThreads = false;
#else
constexpr bool kChildMayStartThreads = true;
#endif

::testing::AssertionResult endsWithStatusZero(ChildProcess& child) {
    const std::optional<int> status = child.waitForExit(kChildLimit);
    if (!status) {
        return ::testing::AssertionFailure() << "the child hangs";
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return ::testing::AssertionFailure() << "the child ended with " << describeWaitStatus(*status);
    }
    return ::testing::AssertionSuccess();
}

// What a child may do with the library it inherited; 0 when all went as it
// should, another number names the step that did not.
struct ChildUse {
    const char* what;
    bool startsThreads;
    std::function<int()> body;
};

bool bothDevicesListed() { return nerivo::testing::listedDevices() == std::vector<uint64_t>{1, 2}; }

const ChildUse kChildUses[] = {
    {"ends at once", false, [] { return 0; }},
    {"calls a device export, which fails at once", false,
     [] {
         uint8_t mac[6];
         return NerivoAPIGetDeviceMAC(1, mac) == NerivoAPIRet_NoDevice ? 0 : 1;
     }},
    {"stops the library", false, [] { return NerivoAPIUninitialize() == 0 ? 0 : 1; }},
    {"starts the library directly and reads a device", true,
     [] {
         if (NerivoAPIInitialize() != 0) {
             return 1;
         }
         if (!eventually(bothDevicesListed)) {
             return 2;
         }
         uint8_t mac[6];
         if (NerivoAPIGetDeviceMAC(1, mac) != 0) {
             return 3;
         }
         return NerivoAPIUninitialize() == 0 ? 0 : 4;
     }},
};

std::atomic<int> messagesSeen{0};

void countMessage(NerivoAPIDeviceHandle, void*, void*) { ++messagesSeen; }

// Keeps the event thread in a message callback until the test lets it go.
struct HeldCallback {
    std::atomic<bool> entered{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;

    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

void holdInCallback(NerivoAPIDeviceHandle, void*, void* user) {
    auto* held = static_cast<HeldCallback*>(user);
    held->entered = true;
    std::unique_lock<std::mutex> lock(held->mutex);
    held->changed.wait(lock, [&] { return held->released; });
}

class ForkedChildTest : public LibraryTest {
protected:
    // Every use of the library in a child forked now ends; the parent goes on.
    void expectEveryChildEnds() {
        for (const ChildUse& use : kChildUses) {
            if (use.startsThreads && !kChildMayStartThreads) {
                continue;
            }
            ChildProcess child(use.body);
            EXPECT_TRUE(endsWithStatusZero(child)) << "a child that " << use.what;
        }
    }

    // The parent's requests are answered and its events still reach it.
    void expectParentGoesOn() {
        uint8_t mac[6] = {};
        EXPECT_EQ(NerivoAPIGetDeviceMAC(1, mac), 0);
        EXPECT_EQ(mac[5], 1);
        messagesSeen = 0;
        ASSERT_EQ(NerivoAPIAddDeviceCallback(2, NerivoAPIDeviceCallback_Message, countMessage, nullptr), 0);
        emulator().control({{"cmd", "post_message"}, {"id", 2}, {"text", "parent"}});
        EXPECT_TRUE(eventually([] { return messagesSeen == 1; })) << messagesSeen << " messages";
        NerivoAPIRemoveDeviceCallback(2, NerivoAPIDeviceCallback_Message, countMessage);
    }

    // True once the descriptor can be read (or its writer is gone).
    static bool readable(int fd) {
        pollfd wanted{fd, POLLIN, 0};
        return ::poll(&wanted, 1, static_cast<int>(std::chrono::milliseconds(kChildLimit).count())) == 1;
    }
};

// The callback holds the event thread, and whatever it holds, at the fork:
// none of it exists in the child.
TEST_F(ForkedChildTest, AChildForkedWhileADeviceCallbackRunsNeverWaitsForIt) {
    HeldCallback held;
    ASSERT_EQ(NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_Message, holdInCallback, &held), 0);
    emulator().control({{"cmd", "post_message"}, {"id", 1}, {"text", "hold"}});
    ASSERT_TRUE(eventually([&] { return held.entered.load(); }));
    struct Release {
        HeldCallback& held;
        ~Release() { held.release(); }
    } release{held};

    expectEveryChildEnds();

    held.release();
    expectParentGoesOn();
}

TEST_F(ForkedChildTest, AChildForkedWhileTheEventThreadWaitsNeverJoinsIt) {
    expectEveryChildEnds();
    expectParentGoesOn();
}

// The update's worker is the parent's too: a child's stop must not wait
// for it, and the parent's update goes on.
TEST_F(ForkedChildTest, AChildForkedDuringAFirmwareUpdateNeverJoinsItsWorker) {
    const std::string image = emulator().folder() + "/image.bin";
    nerivo::testing::writeFirmwareImage(image, nerivo::testing::firmwareImage("VX8+", 1, 0));
    // The device keeps programming: the worker polls until stopped.
    emulator().control({{"cmd", "set_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}, {"hex", "78"}});
    ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, nerivo::testing::u16(image).c_str()), 0);
    int32_t progress = 0;
    ASSERT_TRUE(eventually([&] {
        return NerivoAPIFirmwareUpdateGetProgress(1, &progress) == NerivoAPIRet_TryAgain && progress >= 5;
    }));

    expectEveryChildEnds();

    emulator().mark();
    ASSERT_TRUE(eventually([&] { return emulator().requests(code::FirmwareProgressA).size() >= 1; }))
        << "the parent's update stopped polling";
    EXPECT_EQ(NerivoAPIFirmwareUpdateGetProgress(1, &progress), NerivoAPIRet_TryAgain);
    expectParentGoesOn();
}

// Each process has its own event queue on the device side: twenty messages
// reach the child twenty times and the parent twenty times.
TEST_F(ForkedChildTest, AChildThatStartsTheLibraryAgainGetsEveryEventAndSoDoesItsParent) {
    if (!kChildMayStartThreads) {
        GTEST_SKIP() << "the sanitizer ends a forked child that starts a thread";
    }
    constexpr int kMessages = 20;
    ASSERT_EQ(NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_Message, countMessage, nullptr), 0);
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "started after a stop" : "started directly");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        nerivo::platform::UniqueFd readyRead(ends[0]);
        nerivo::platform::UniqueFd readyWrite(ends[1]);
        ChildProcess child([&] {
            readyRead.reset();
            messagesSeen = 0;
            if (stopFirst && NerivoAPIUninitialize() != 0) {
                return 1;
            }
            if (NerivoAPIInitialize() != 0) {
                return 2;
            }
            if (!eventually(bothDevicesListed)) {
                return 3;
            }
            if (NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_Message, countMessage, nullptr) != 0) {
                return 4;
            }
            if (::write(readyWrite.get(), "r", 1) != 1) {
                return 5;
            }
            if (!eventually([] { return messagesSeen >= kMessages; })) {
                return 10 + messagesSeen;
            }
            return NerivoAPIUninitialize() == 0 && messagesSeen == kMessages ? 0 : 6;
        });
        readyWrite.reset();
        char ready = 0;
        if (!readable(readyRead.get()) || ::read(readyRead.get(), &ready, 1) != 1) {
            ADD_FAILURE() << "the child did not start its library: "
                          << describeWaitStatus(child.waitForExit(kChildLimit).value_or(-1));
            continue;
        }

        messagesSeen = 0;
        for (int i = 0; i < kMessages; ++i) {
            emulator().control({{"cmd", "post_message"}, {"id", 1}, {"text", "m" + std::to_string(i)}});
        }
        EXPECT_TRUE(eventually([] { return messagesSeen >= kMessages; })) << "the parent got " << messagesSeen;
        EXPECT_TRUE(endsWithStatusZero(child)) << "(10 + n: the child got n messages)";
        EXPECT_EQ(messagesSeen, kMessages);
    }
    expectParentGoesOn();
}

}  // namespace
