// Start and stop of the library, the device list, hot-plug and the
// callbacks, against a real emulator process.

#include "library_fixture.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using nerivo::testing::eventually;
using nerivo::testing::LibraryTest;
using nerivo::testing::listedDevices;
using namespace nerivo::detail;

namespace {

// What the callbacks saw, in order.
struct Recorder {
    // Guards calls, which the library's thread appends to while the test thread counts and prints.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Set by a test once the library has stopped. It is atomic because add reads it before taking
    // the mutex.
    std::atomic<bool> closed{false};
    // Counts the calls that arrive while closed is set. Such a call is still appended to calls, so
    // it also shows up in all().
    std::atomic<int> afterClose{0};

    void add(const std::string& call) {
        if (closed) {
            ++afterClose;
        }
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Compares whole strings, so "new 1" does not count an entry "new 10".
    size_t count(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count(calls.begin(), calls.end(), call);
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    std::string all() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        for (const auto& call : calls) {
            text += call + "; ";
        }
        return text;
    }
};

void onNewDevice(NerivoAPIDeviceHandle device, void* user) {
    static_cast<Recorder*>(user)->add("new " + std::to_string(device));
}

void onDeviceGone(NerivoAPIDeviceHandle device, void* user) {
    // The device can still be looked up while its gone callbacks run.
    NerivoAPIDeviceType type = -1;
    // The text shows whether the lookup worked: a device of type 3 gives "gone 5 type 3", while a
    // failed lookup puts its return code where the type would be.
    int32_t ret = NerivoAPIGetDeviceType(static_cast<uint32_t>(device), &type);
    static_cast<Recorder*>(user)->add("gone " + std::to_string(device) + " type " + std::to_string(ret == 0 ? type : ret));
}

// The string is built from the bare pointer, so its length depends on where the terminator stands;
// recording the length therefore checks the termination too. With at most five leading units kept,
// 2048 times 'x' becomes "message 2048 xxxxx". Narrowing each unit to char is enough for the ASCII
// texts used here.
void onMessage(NerivoAPIDeviceHandle, void* data, void* user) {
    std::u16string text(static_cast<const char16_t*>(data));
    static_cast<Recorder*>(user)->add("message " + std::to_string(text.size()) + " " +
                                      std::string(text.begin(), text.begin() + std::min<size_t>(text.size(), 5)));
}

void onDiskDump(NerivoAPIDeviceHandle, void* data, void* user) {
    auto* event = static_cast<NerivoAPIDiskDumpEvent*>(data);
    static_cast<Recorder*>(user)->add("dump " + std::to_string(event->running) + " " + std::to_string(event->result));
}

// Takes the three-argument form of a global callback and calls back into the library from the
// library's own thread. It records the return value and the last MAC byte; the array starts zeroed
// so that this byte is defined even if the call writes nothing.
void onNewDeviceReadsMac(NerivoAPIDeviceHandle device, void*, void* user) {
    uint8_t mac[6] = {};
    int32_t ret = NerivoAPIGetDeviceMAC(static_cast<uint32_t>(device), mac);
    static_cast<Recorder*>(user)->add("mac " + std::to_string(ret) + " " + std::to_string(mac[5]));
}

// Registers the recorder's global callbacks before Initialize, as callers do.
class CallbackTest : public LibraryTest {
protected:
    Recorder recorder;

    // Registering comes before the base SetUp so that the devices found at start are recorded too.
    // A failed ASSERT returns from here, and the base SetUp is then not run.
    void SetUp() override {
        ASSERT_EQ(NerivoAPIAddNewDeviceCallback(onNewDevice, &recorder), 0);
        ASSERT_EQ(NerivoAPIAddDeviceGoneCallback(onDeviceGone, &recorder), 0);
        LibraryTest::SetUp();
    }
    // The callbacks stay registered during the base TearDown and come off afterwards. They must
    // not outlive the test: the library keeps a registration across a stop, this one points at a
    // recorder that dies with the fixture, and the next SetUp would get NerivoAPIRet_Exists.
    void TearDown() override {
        LibraryTest::TearDown();
        NerivoAPIRemoveNewDeviceCallback(onNewDevice);
        NerivoAPIRemoveDeviceGoneCallback(onDeviceGone);
    }
};

TEST_F(CallbackTest, DevicesPresentAtStartAreAnnouncedAndListed) {
    EXPECT_TRUE(eventually([&] { return recorder.count("new 1") == 1 && recorder.count("new 2") == 1; }));
    EXPECT_EQ(listedDevices(), (std::vector<uint64_t>{1, 2}));
    // SetUp has already started the library, so a second start is refused with its own code and
    // does not count as success.
    EXPECT_EQ(NerivoAPIInitialize(), NerivoAPIRet_Exists);
}

TEST_F(CallbackTest, HotPlugAnnouncesArrivalAndRemoval) {
    uint32_t id = plugDevice({{"model", "0x4B"}});
    EXPECT_TRUE(eventually([&] { return recorder.count("new " + std::to_string(id)) == 1; }));

    unplugDevice(id);
    // Read once without polling, so the test relies on unplugDevice returning after the gone
    // callback has run. "type 3" also shows that the device could still be looked up inside that
    // callback.
    EXPECT_EQ(recorder.count("gone " + std::to_string(id) + " type 3"), 1u);
    NerivoAPIDeviceType type;
    // Once the gone callbacks are over, the handle must be unknown to the exports.
    EXPECT_EQ(NerivoAPIGetDeviceType(id, &type), NerivoAPIRet_NoDevice);
    uint8_t mac[6];
    EXPECT_EQ(NerivoAPIGetDeviceMAC(id, mac), NerivoAPIRet_NoDevice);
}

TEST_F(CallbackTest, ArrivalOfAListedDeviceKeepsItsRecordAndAnnouncesAgain) {
    ASSERT_EQ(NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_Message, onMessage, &recorder), 0);
    // A raw event record, which the test expects to come out as a second arrival of device 1,
    // already in the list.
    emulator().control({{"cmd", "post_event"}, {"hex", "0000000002000000000000000100000000"}});
    ASSERT_TRUE(eventually([&] { return recorder.count("new 1") == 2; }));
    EXPECT_EQ(listedDevices(), (std::vector<uint64_t>{1, 2}));
    // NerivoAPIRet_Exists proves that the callback added above is still attached. A record built
    // afresh for the second arrival would accept it and return 0.
    EXPECT_EQ(NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_Message, onMessage, &recorder),
              NerivoAPIRet_Exists);
}

TEST_F(CallbackTest, MessagesReachTheDeviceCallbackTerminated) {
    ASSERT_EQ(NerivoAPIAddDeviceCallback(2, NerivoAPIDeviceCallback_Message, onMessage, &recorder), 0);
    emulator().control({{"cmd", "post_message"}, {"id", 2}, {"text", "hello"}});
    // A text that fills the whole record has no terminator of its own.
    emulator().control({{"cmd", "post_message"}, {"id", 2}, {"units", std::vector<int>(2048, 'x')},
                        {"terminate", false}});
    // Messages for a device without callbacks, or an unknown one, go nowhere.
    emulator().control({{"cmd", "post_message"}, {"id", 1}, {"text", "other"}});
    EXPECT_TRUE(eventually([&] { return recorder.count("message 2048 xxxxx") == 1; }));
    // Posted before the long text, so with events delivered in order it needs no polling of its
    // own.
    EXPECT_EQ(recorder.count("message 5 hello"), 1u);
    EXPECT_EQ(recorder.size(), 4u);  // two arrivals and the two messages
}

TEST_F(CallbackTest, DiskDumpStatusCodesAreMapped) {
    ASSERT_EQ(NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_DiskDump, onDiskDump, &recorder), 0);
    const std::pair<int, const char*> cases[] = {
        {0, "dump 1 0"}, {1, "dump 1 -6"}, {2, "dump 1 -7"}, {8, "dump 1 -8"}, {16, "dump 1 -9"}, {5, "dump 1 -1"},
    };
    // The six expected texts differ from one another, so each can be counted exactly once below.
    // Status 2, for example, must arrive as result -7, and 5 as -1.
    for (auto [status, expected] : cases) {
        emulator().control({{"cmd", "post_disk_dump"}, {"id", 1}, {"running", true}, {"status", status}});
    }
    // Serves as the end mark: no case expects "dump 0 0", so once it is recorded the six dumps
    // posted before it should be there as well.
    emulator().control({{"cmd", "post_disk_dump"}, {"id", 1}, {"running", false}, {"status", 0}});
    ASSERT_TRUE(eventually([&] { return recorder.count("dump 0 0") == 1; })) << recorder.all();
    for (auto [status, expected] : cases) {
        EXPECT_EQ(recorder.count(expected), 1u) << status;
    }
}

TEST_F(CallbackTest, RegistrationErrors) {
    // One list per kind for both forms, compared by function only.
    EXPECT_EQ(NerivoAPIAddNewDeviceCallback(onNewDevice, nullptr), NerivoAPIRet_Exists);
    // Kind 0 is the list that onNewDevice is already in, so the other form of registration must
    // find it there. The cast goes through a plain function pointer because the two callback types
    // take different arguments; as the call is refused, the function is not run through the wrong
    // type.
    EXPECT_EQ(NerivoAPIAddGlobalCallback(0, reinterpret_cast<NerivoAPICallbackDataFn>(reinterpret_cast<void (*)()>(onNewDevice)), nullptr),
              NerivoAPIRet_Exists);
    EXPECT_EQ(NerivoAPIRemoveGlobalCallback(0, onMessage), NerivoAPIRet_DoesNotExist);
    // A kind outside the known ones gives the same answer as a function that is not in the list.
    EXPECT_EQ(NerivoAPIRemoveGlobalCallback(7, onMessage), NerivoAPIRet_DoesNotExist);
    // Device 9 is not plugged in. The missing device is reported as such, whereas the missing
    // callback on device 1 below gives NerivoAPIRet_DoesNotExist.
    EXPECT_EQ(NerivoAPIAddDeviceCallback(9, 1, onMessage, nullptr), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIRemoveDeviceCallback(9, 1, onMessage), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIRemoveDeviceCallback(1, 1, onMessage), NerivoAPIRet_DoesNotExist);
    EXPECT_EQ(NerivoAPIAddDeviceCallback(1, 1, onMessage, nullptr), 0);
    EXPECT_EQ(NerivoAPIRemoveDeviceCallback(1, 1, onMessage), 0);
    // The second removal fails because the first one took the callback off the list.
    EXPECT_EQ(NerivoAPIRemoveDeviceCallback(1, 1, onMessage), NerivoAPIRet_DoesNotExist);
}

TEST_F(CallbackTest, GlobalCallbacksMayCallDeviceExports) {
    // Joins onNewDevice in the list of kind 0. If the library ran callbacks while holding a
    // non-recursive lock that NerivoAPIGetDeviceMAC needs, the thread would block and the record
    // would not arrive.
    ASSERT_EQ(NerivoAPIAddGlobalCallback(0, onNewDeviceReadsMac, &recorder), 0);
    uint32_t id = plugDevice({{"model", "0x4D"}});
    // The test expects the emulator to give the device a MAC whose last byte equals its id.
    EXPECT_TRUE(eventually([&] { return recorder.count("mac 0 " + std::to_string(id)) == 1; })) << recorder.all();
    // TearDown removes just the two callbacks that SetUp added, so this one has to go here.
    NerivoAPIRemoveGlobalCallback(0, onNewDeviceReadsMac);
}

TEST_F(CallbackTest, UninitializeBreaksTheWaitAndNoCallbackRunsAfterIt) {
    ASSERT_EQ(NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_Message, onMessage, &recorder), 0);
    // Device 2 is the last to be announced at start, so after this the thread is on its way back
    // to the wait.
    ASSERT_TRUE(eventually([&] { return recorder.count("new 2") == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread now waits in the driver

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NerivoAPIUninitialize(), 0);
    // No event is pending, so a stop that waited for the driver's next one would exceed this
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Set after Uninitialize has returned; from here on a recorded call counts as one too late.
    recorder.closed = true;
    EXPECT_TRUE(listedDevices().empty());
    // This message and the device added next are what a thread still running would report. The
    // sleep gives it time to do so.
    emulator().control({{"cmd", "post_message"}, {"id", 1}, {"text", "late"}});
    emulator().control({{"cmd", "add"}, {"model", "0x4D"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(recorder.afterClose, 0);
    // Stopping a library that is already stopped succeeds.
    EXPECT_EQ(NerivoAPIUninitialize(), 0);

    // The global callbacks stay registered for the next start.
    recorder.closed = false;
    ASSERT_EQ(NerivoAPIInitialize(), 0);
    // The device added while the library was stopped is found by the new start as number 3.
    EXPECT_TRUE(eventually([&] { return recorder.count("new 3") == 1; })) << recorder.all();
}

// Holds the event thread in a message callback until the test lets it go.
struct HeldThread {
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

void holdOnMessage(NerivoAPIDeviceHandle, void*, void* user) {
    auto* held = static_cast<HeldThread*>(user);
    // Set before the hold begins, so the test can tell that the thread is inside the callback and
    // away from the driver.
    held->entered = true;
    eventually([&] { return held->released.load(); });
}

TEST_F(CallbackTest, AFailedWaitAnnouncesTheDevicesAgainAfterAPauseAndDropsVanishedOnes) {
    const uint32_t vanishing = plugDevice({{"model", "0x4B"}});
    HeldThread held;
    ASSERT_EQ(NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_Message, holdOnMessage, &held), 0);
    emulator().control({{"cmd", "post_message"}, {"id", 1}, {"text", "hold"}});
    // The removal and the fault below must be in place before the library's next wait, which holds
    // only while its thread is stuck in the callback.
    ASSERT_TRUE(eventually([&] { return held.entered.load(); }));

    // While the library is away from the driver, a device goes; the next wait
    // fails and the driver loses the removal it had queued.
    emulator().control({{"cmd", "remove"}, {"id", vanishing}});
    emulator().control({{"cmd", "fault"}, {"code", code::WaitForEvent}, {"kind", "fail"}});
    // The requests counted at the end start here, so the enumeration done at start is left out.
    emulator().mark();
    // Taken before the release, so the time measured below cannot come out shorter than the real
    // pause.
    const auto released = std::chrono::steady_clock::now();
    held.released = true;

    ASSERT_TRUE(eventually([&] { return recorder.count("new 1") == 2 && recorder.count("new 2") == 2; }))
        << recorder.all();
    EXPECT_GE(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(450))
        << "enumeration again only after a pause";
    EXPECT_TRUE(eventually([&] { return !isListed(vanishing); }));
    // The removal event was lost, so this call has to come from the new enumeration, which no
    // longer shows the device.
    EXPECT_EQ(recorder.count("gone " + std::to_string(vanishing) + " type 3"), 1u) << recorder.all();
    EXPECT_EQ(listedDevices(), (std::vector<uint64_t>{1, 2}));
    // One failed wait leads to one enumeration, after which the library waits for events again.
    EXPECT_EQ(emulator().requests(code::EnumerateDevices).size(), 1u);
}

// Stops the library from its first new-device callback, then stays in the
// callback until the test is about to start the library again.
struct StopInCallback {
    Recorder* recorder = nullptr;
    std::atomic<bool> stopped{false};
    std::atomic<bool> restarting{false};
};

void stopFromCallback(NerivoAPIDeviceHandle, void* user) {
    auto* stop = static_cast<StopInCallback*>(user);
    // Lets later announcements pass at once, above all those of the new thread after the restart,
    // which must not stop the library again.
    if (stop->stopped) {
        return;
    }
    // Runs on the library's own thread, which Uninitialize therefore cannot wait for. The entry is
    // added before stopped is set, so the test finds "stopped 0" as soon as it sees the flag.
    stop->recorder->add("stopped " + std::to_string(NerivoAPIUninitialize()));
    stop->stopped = true;
    eventually([&] { return stop->restarting.load(); });
    // Leaves the start time to get under way while this thread still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(CallbackTest, UninitializeFromACallbackReturnsAndTheNextStartRunsOneThread) {
    // Ends the start made by SetUp, so that calls can be cleared without the mutex and the counts
    // below begin at zero.
    NerivoAPIUninitialize();
    recorder.calls.clear();
    StopInCallback stop;
    stop.recorder = &recorder;
    // Registered after onNewDevice, and the expected counts depend on that order: "new 1" is
    // recorded before this callback stops the library.
    ASSERT_EQ(NerivoAPIAddNewDeviceCallback(stopFromCallback, &stop), 0);
    ASSERT_EQ(NerivoAPIInitialize(), 0);
    ASSERT_TRUE(eventually([&] { return stop.stopped.load(); })) << recorder.all();
    EXPECT_EQ(recorder.count("stopped 0"), 1u);

    // Started again while the old thread is still in its callback: it must
    // end there, and only the new thread may take the driver's events.
    stop.restarting = true;
    ASSERT_EQ(NerivoAPIInitialize(), 0);
    ASSERT_TRUE(eventually([&] { return recorder.count("new 2") >= 1 && listedDevices() == std::vector<uint64_t>{1, 2}; }))
        << recorder.all();
    // A message through the new thread: every announcement is over by then.
    ASSERT_EQ(NerivoAPIAddDeviceCallback(1, NerivoAPIDeviceCallback_Message, onMessage, &recorder), 0);
    emulator().control({{"cmd", "post_message"}, {"id", 1}, {"text", "sync"}});
    ASSERT_TRUE(eventually([&] { return recorder.count("message 4 sync") == 1; })) << recorder.all();
    // A count of 2 would mean that the old thread went on to device 2 after its callback returned.
    EXPECT_EQ(recorder.count("new 2"), 1u) << "announced by the new thread alone: " << recorder.all();
    EXPECT_EQ(recorder.count("new 1"), 2u) << "before and after the restart: " << recorder.all();
    // Stop first, then remove: stopFromCallback works on a local of this test, so the registration
    // must be gone before the function returns.
    NerivoAPIUninitialize();
    NerivoAPIRemoveNewDeviceCallback(stopFromCallback);
}

TEST_F(CallbackTest, ConcurrentStopsAllSucceed) {
    std::vector<std::thread> stoppers;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i) {
        stoppers.emplace_back([&] {
            // The threads spin until go is set, so that their stops overlap instead of running one
            // after another as they are created.
            while (!go) {
                std::this_thread::yield();
            }
            failures += NerivoAPIUninitialize() != 0;
        });
    }
    go = true;
    for (auto& stopper : stoppers) {
        stopper.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(listedDevices().empty());
    // A start after the competing stops shows that they left the library in a usable state.
    ASSERT_EQ(NerivoAPIInitialize(), 0);
    EXPECT_TRUE(eventually([&] { return listedDevices() == std::vector<uint64_t>{1, 2}; }));
}

// No device at all: the thread polls enumeration.
class IdleLibraryTest : public LibraryTest {
protected:
    std::vector<std::string> emulatorArguments() const override {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed on.
        std::ofstream(devicesFile) << R"({"devices": []})";
        return {"--devices", devicesFile};
    }
    std::vector<uint64_t> initialDevices() const override { return {}; }
    void TearDown() override {
        LibraryTest::TearDown();
        std::remove(devicesFile.c_str());
    }
    // The process id keeps test processes that run side by side from sharing a file.
    std::string devicesFile = "/tmp/nerivo-no-devices-" + std::to_string(::getpid()) + ".json";
};

TEST_F(IdleLibraryTest, UninitializeReturnsAtOnceFromTheIdlePoll) {
    NerivoAPIDeviceList* list = NerivoAPIGetDevicesList();
    // With no devices the list is still an object to be freed, with a count of 0 and no first
    // entry; a null list would mean something else.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->first, nullptr);
    NerivoApiDeviceListFree(list);

    // Gives the thread time to get into the pause between two enumerations.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NerivoAPIUninitialize(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

TEST_F(IdleLibraryTest, ADevicePluggedLaterIsFoundByPolling) {
    // The type is read straight afterwards without polling, so the test relies on plugDevice
    // returning once the device is listed.
    uint32_t id = plugDevice({{"model", "0x50"}});
    NerivoAPIDeviceType type;
    ASSERT_EQ(NerivoAPIGetDeviceType(id, &type), 0);
    EXPECT_EQ(type, 13);
}

TEST(LibraryVersion, IsPacked) {
    // Runs without the fixture, so the version must be readable with no emulator and before any
    // start.
    EXPECT_EQ(NerivoAPIGetVersion(), 0x00130302u);
    EXPECT_EQ(NerivoAPIUninitialize(), 0);  // not initialised: nothing to do
}

}  // namespace
