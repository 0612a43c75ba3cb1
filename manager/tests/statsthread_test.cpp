// The device worker against the real library and a private emulator, driven
// by a requester object the way the window drives it.

#include "chrony_server.h"
#include "device/statsthread.h"
#include "emulator_process.h"
#include "firmware_image_file.h"
#include "manager_rig.h"
#include "request_codes.h"

#include <QDir>

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <set>

using manager_testing::DeviceRequester;
using manager_testing::processEventsFor;
using manager_testing::processEventsUntil;
using nerivo::testing::EmulatorProcess;
using namespace nerivo::detail;

namespace {

// Runs a StatsThread against an emulator process and checks both ends: the answers that reach the
// requester and the request codes that the emulator logged. A test emits a request signal,
// processes events until the requester's list of answers has grown, and then compares. To show
// that something did not happen, it first sends a status request and waits for that answer, since
// the worker serves requests in order. emulator->mark() starts a new stretch of the log, so it has
// to come before the request under test. A field whose bytes are all zero counts as not filled in.
template <typename Field>
bool isZero(const Field& field) {
    static const Field zero{};
    return std::memcmp(&field, &zero, sizeof field) == 0;
}

class StatsThreadTest : public ::testing::Test {
protected:
    // Called from SetUp, not from a constructor, so an override in a derived fixture takes effect.
    virtual std::vector<std::string> emulatorArguments() const { return {}; }

    void SetUp() override {
        // The emulator has to run before the worker looks for devices, and the requester has to
        // exist before initialize, or the arrival of the two devices could be missed.
        emulator = std::make_unique<EmulatorProcess>(emulatorArguments());
        worker = std::make_unique<StatsThread>();
        requester = std::make_unique<DeviceRequester>(*worker);
        worker->initialize();
        ASSERT_TRUE(processEventsUntil([&] { return requester->added.size() == 2; }));
    }
    void TearDown() override {
        // The worker goes first, while the emulator it talks to is still running. The requester
        // stays until the fixture itself is destroyed.
        worker.reset();
        emulator.reset();
    }

    // The request codes the emulator saw since the last mark.
    std::multiset<uint32_t> requestedCodes() const {
        // A multiset keeps repeats, so count tells how often a code was sent and not just whether
        // it was.
        std::multiset<uint32_t> codes;
        for (const auto& entry : emulator->requests()) {
            codes.insert(entry["code"].get<uint32_t>());
        }
        return codes;
    }

    // A status request behind everything sent so far: once it is answered,
    // the worker has served every earlier request.
    void waitForWorker(int64_t handle = 1) {
        // The size is taken before the request goes out, so an answer from earlier cannot end the
        // wait. The handle must belong to a device that answers; for one without a readable MAC
        // the wait would run out.
        size_t before = requester->statuses.size();
        emit requester->signal_get_iface_status(StatsThreadInfo::forDevice(handle));
        ASSERT_TRUE(processEventsUntil([&] { return requester->statuses.size() > before; }));
    }

    // Adds a device to the emulator and returns its id, which the worker then reports as the
    // handle. The arrival itself comes later, so callers wait for it in requester->added.
    uint32_t plug(const nlohmann::json& values) {
        nlohmann::json command = values;
        command["cmd"] = "add";
        return emulator->control(command)["id"].get<uint32_t>();
    }

    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<StatsThread> worker;
    std::unique_ptr<DeviceRequester> requester;
};

TEST_F(StatsThreadTest, ConnectedDevicesArriveWithTheirIdentity) {
    std::set<int64_t> handles;
    for (const StatsThreadInfo& info : requester->added) {
        handles.insert(info.handle);
        EXPECT_EQ(info.capabilities, NerivoAPIGetDeviceCapabilities(info.deviceType));
        EXPECT_FALSE(isZero(info.mac));
        EXPECT_FALSE(isZero(info.versions));
        // The arrival carries the identity only; the link status is still zero at this point.
        EXPECT_TRUE(isZero(info.linkStatus));
    }
    // Collected in a set because the two devices may arrive in either order.
    EXPECT_EQ(handles, (std::set<int64_t>{1, 2}));
    emulator->control({{"cmd", "remove"}, {"id", 2}});
    ASSERT_TRUE(processEventsUntil([&] { return requester->removed.size() == 1; }));
    EXPECT_EQ(requester->removed[0].handle, 2);
}

TEST_F(StatsThreadTest, StatusAnswerHoldsWhatTheCapabilitiesAllow) {
    struct ModelCase {
        const char* model;
        bool gps;
        NerivoAPIDeviceType type;
    };
    const ModelCase cases[] = {
        {"0x4A", false, 1},  // bad firmware: no settings, statistics or timing
        {"0x4B", false, 3},  // per-port statistics, no timing
        {"0x4D", false, 5},  // RJ45 ports
        {"0x4F", true, 12},  // timing, SFP, configurable counters
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.model);
        uint32_t id = plug({{"model", c.model}, {"gps", c.gps}});
        // SetUp has already seen two arrivals, so back() is valid here, and the new device is the
        // latest one once its handle shows up.
        ASSERT_TRUE(processEventsUntil([&] { return requester->added.back().handle == id; }));
        // Marked after the arrival, so the requests made while the device was being announced do
        // not count as part of the status answer.
        emulator->mark();
        size_t before = requester->statuses.size();
        emit requester->signal_get_iface_status(StatsThreadInfo::forDevice(id));
        ASSERT_TRUE(processEventsUntil([&] { return requester->statuses.size() > before; }));
        const StatsThreadInfo& status = requester->statuses.back();
        ASSERT_EQ(status.deviceType, c.type);
        const NerivoAPICapabilities caps = status.capabilities;
        EXPECT_EQ(caps, NerivoAPIGetDeviceCapabilities(c.type));
        const bool settings = caps & 0x1;
        // Two capability bits, either of which allows statistics; the conversion to bool turns any
        // nonzero result into true.
        const bool statistics = caps & 0x300;
        const bool timing = caps & 0x8;

        const std::multiset<uint32_t> codes = requestedCodes();
        // Comparing two bools checks both directions: the request is sent when the capability is
        // there and left out when it is not.
        EXPECT_EQ(codes.count(code::ReadSettings) > 0, settings);
        EXPECT_EQ(codes.count(code::ReadExtraInfo) > 0, settings);
        EXPECT_EQ(codes.count(code::DiskDumpStatus) > 0, settings);
        // There are two statistics requests, and the test accepts either one.
        EXPECT_EQ(codes.count(code::ReadStatistics1) + codes.count(code::ReadStatistics2) > 0, statistics);
        EXPECT_EQ(!isZero(status.features), settings);
        EXPECT_EQ(!isZero(status.extraInfo), settings);
        EXPECT_EQ(!isZero(status.statistics), statistics);
        EXPECT_EQ(!isZero(status.timingStatus), timing);
        // Checked in this direction only: for devices with settings, the test makes no claim about
        // these three fields.
        if (!settings) {
            EXPECT_TRUE(isZero(status.portsSpeed));
            EXPECT_TRUE(isZero(status.linkStatus));
            EXPECT_TRUE(isZero(status.diskDumpStatus));
        }
        EXPECT_FALSE(isZero(status.mac));
    }
}

TEST_F(StatsThreadTest, DeviceWhoseMacCannotBeReadIsNeverAnnounced) {
    // The fault is set before device 7 is added, so its very first MAC read already fails. The
    // count of -1 keeps the fault in place for the later read as well.
    emulator->control({{"cmd", "fault"}, {"id", 7}, {"code", code::ReadMac}, {"kind", "fail"}, {"count", -1}});
    plug({{"id", 7}, {"model", "0x4D"}});
    // A later device's arrival shows that the callback has run for 7.
    uint32_t later = plug({{"model", "0x4D"}});
    ASSERT_TRUE(processEventsUntil([&] { return requester->added.back().handle == later; }));
    size_t statusesBefore = requester->statuses.size();
    // This request gets no answer. The one from waitForWorker, for device 1, does, which is why
    // exactly one more status is expected below.
    emit requester->signal_get_iface_status(StatsThreadInfo::forDevice(7));
    waitForWorker();
    for (const StatsThreadInfo& info : requester->added) {
        EXPECT_NE(info.handle, 7);
    }
    ASSERT_EQ(requester->statuses.size(), statusesBefore + 1);
    EXPECT_EQ(requester->statuses.back().handle, 1);
    size_t macReadsOf7 = 0;
    for (const auto& entry : emulator->requests(code::ReadMac)) {
        macReadsOf7 += entry["id"].get<uint32_t>() == 7 ? 1 : 0;
    }
    EXPECT_GE(macReadsOf7, 2u);  // the arrival's and the status request's
}

TEST_F(StatsThreadTest, RefusedFeaturesWriteSendsNoPortSpeeds) {
    emit requester->signal_get_features(StatsThreadInfo::forDevice(1));
    ASSERT_TRUE(processEventsUntil([&] { return requester->features.size() == 1; }));
    // Starts from the features the device reported, so the field under test is the only one that
    // differs from a valid request.
    StatsThreadInfo request = requester->features[0];
    struct WriteCase {
        const char* name;
        uint8_t hwFirmwareId;
        // Both writes go out under the same code, WriteSettings, so an accepted request counts 2
        // and a refused one 0.
        size_t writes;  // features, then port speeds
    };
    const WriteCase cases[] = {{"refused", 4, 0}, {"accepted", 0, 2}};
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        request.features.HWFirmwareId = c.hwFirmwareId;
        emulator->mark();
        emit requester->signal_set_features(request);
        // Without this wait a count of 0 could just mean that the worker had not yet got to the
        // request.
        waitForWorker();
        EXPECT_EQ(requestedCodes().count(code::WriteSettings), c.writes);
    }
}

// Scripted SNTP answers: (result, nanoseconds) per attempt.
struct SntpScript {
    std::deque<std::pair<int32_t, uint32_t>> answers;
    // Counts each call, including calls made after the answers have run out, so one attempt too
    // many shows up.
    int asked = 0;
};

TEST_F(StatsThreadTest, SntpAnswersCloseToASecondBoundaryAreRetried) {
    struct SntpCase {
        const char* name;
        // An answer is taken when the query returns 0 and the nanoseconds lie from 200000000 to
        // 700000000, both ends included. Otherwise the worker asks again, ten times at most.
        std::deque<std::pair<int32_t, uint32_t>> answers;
        int attempts;
        int64_t nanoseconds;  // -1: failure, clock untouched
    };
    // One nanosecond below the lower bound; 700000001 further down is one above the upper bound.
    const std::pair<int32_t, uint32_t> tooEarly{0, 199999999};
    const SntpCase cases[] = {
        {"lower bound", {{0, 200000000}}, 1, 200000000},
        {"upper bound", {{0, 700000000}}, 1, 700000000},
        {"just below, then fine", {tooEarly, {0, 450000000}}, 2, 450000000},
        {"failed query, then fine", {{-1, 0}, {0, 300000000}}, 2, 300000000},
        {"just above ten times", std::deque<std::pair<int32_t, uint32_t>>(10, {0, 700000001}), 10, -1},
        {"no answer ten times", std::deque<std::pair<int32_t, uint32_t>>(10, {-1, 0}), 10, -1},
    };
    constexpr uint32_t kSeconds = 1700000000;
    for (const SntpCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<SntpScript>();
        script->answers = c.answers;
        // The script is shared with the lambda because the worker keeps the query after this round
        // of the loop has ended.
        worker->setSntpQuery([script](uint32_t& seconds, uint32_t& nanoseconds) {
            ++script->asked;
            if (script->answers.empty()) return -1;
            // The pair is copied out before pop_front destroys it.
            auto [result, nanos] = script->answers.front();
            script->answers.pop_front();
            seconds = kSeconds;
            nanoseconds = nanos;
            return result;
        });
        // The requester lives through all the cases, so a failure message from an earlier one must
        // not be counted again.
        requester->sntpFailures.clear();
        emulator->mark();
        StatsThreadInfo request = StatsThreadInfo::forDevice(2);
        // Source 5 makes the resync ask an SNTP server; source 2, in the next test, does not.
        request.timingTime.source = 5;
        emit requester->signal_timing_resync(request);
        waitForWorker(2);
        EXPECT_EQ(script->asked, c.attempts);
        nlohmann::json clock = emulator->requests(code::SetClock);
        // After ten unusable answers the clock must stay as it was, with one message to the
        // requester and no SetClock request.
        if (c.nanoseconds < 0) {
            EXPECT_EQ(clock.size(), 0u);
            EXPECT_EQ(requester->sntpFailures, QStringList{"Failed to get time from SNTP server"});
            continue;
        }
        ASSERT_EQ(clock.size(), 1u);
        std::vector<uint8_t> input = nerivo::testing::unhex(clock[0]["input"].get<std::string>());
        // Seconds take bytes 1 to 4 and nanoseconds bytes 5 to 8, so at least nine bytes are
        // needed. memcpy is used because these offsets are not aligned for a uint32_t.
        ASSERT_GE(input.size(), 9u);
        uint32_t seconds = 0;
        uint32_t nanoseconds = 0;
        std::memcpy(&seconds, &input[1], 4);
        std::memcpy(&nanoseconds, &input[5], 4);
        EXPECT_EQ(seconds, kSeconds);
        EXPECT_EQ(nanoseconds, static_cast<uint32_t>(c.nanoseconds));
        EXPECT_TRUE(requester->sntpFailures.isEmpty());
    }
}

TEST_F(StatsThreadTest, GpsResyncAsksNoNtpServer) {
    bool asked = false;
    worker->setSntpQuery([&asked](uint32_t&, uint32_t&) {
        asked = true;
        return -1;
    });
    emulator->mark();
    StatsThreadInfo request = StatsThreadInfo::forDevice(2);
    request.timingTime.source = 2;
    emit requester->signal_timing_resync(request);
    waitForWorker(2);
    EXPECT_FALSE(asked);
    // The device is still sent one SetClock request, although the query was not called.
    EXPECT_EQ(emulator->requests(code::SetClock).size(), 1u);
}

TEST_F(StatsThreadTest, ResyncSetsTheDeviceClockFromAnNtpServer) {
    // Skips rather than fails on a machine without chronyd, since this test needs a real server.
    if (!nerivo::testing::ChronyServer::available()) {
        GTEST_SKIP() << "chronyd is not installed (scripts/setup-deps installs chrony)";
    }
    nerivo::testing::ChronyServer chrony;
    ::testing::internal::CaptureStdout();  // "Timeout.." while it starts
    bool serving = chrony.waitUntilServing();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(serving) << chrony.output();
    ::setenv("AMBREL_NTP_SERVER", chrony.address().c_str(), 1);
    // The worker made before the setting reads it at each resync.
    emulator->mark();
    StatsThreadInfo request = StatsThreadInfo::forDevice(2);
    request.timingTime.source = 5;
    emit requester->signal_timing_resync(request);
    waitForWorker(2);
    ::unsetenv("AMBREL_NTP_SERVER");
    nlohmann::json clock = emulator->requests(code::SetClock);
    // If no clock was set, the worker's own failure messages explain why.
    ASSERT_EQ(clock.size(), 1u) << requester->sntpFailures.join(";").toStdString();
    std::vector<uint8_t> input = nerivo::testing::unhex(clock[0]["input"].get<std::string>());
    uint32_t seconds = 0;
    std::memcpy(&seconds, &input[1], 4);
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // Compared with the host's time in seconds since 1970, while NTP itself counts from 1900, so a
    // missing conversion would be off by decades. The 5 s leave room for the time that passes
    // between the answer and this check.
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(now), 5.0);
}

TEST_F(StatsThreadTest, CaptureConfigurationFreesItsPathOnceWhateverTheAnswer) {
    // Built as the window builds it: a heap copy released with free(). Each
    // copy is made large enough that the allocator maps it on its own and
    // unmaps it at its release, so the test sees the release as the page
    // leaving the address space; a second release would end the program.
    // The allocator hands out a free block of the heap before it maps one,
    // so the copy is far larger than any block that earlier tests in this
    // process (a full Logs page, say) leave free.
    constexpr size_t kCopyBytes = size_t{64} << 20;
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);  // fixed, so a copy of this size is always mapped alone
    std::vector<void*> copies;
    // Handle 1 is a connected device and 99 is not, so the release is checked both for a request
    // that reaches a device and for one that cannot.
    for (int64_t handle : {int64_t{1}, int64_t{99}}) {
        const std::u16string path = u"/nonexistent/capture.pcap";
        auto* copy = static_cast<char16_t*>(std::malloc(kCopyBytes));
        ASSERT_NE(copy, nullptr);
        // The added 1 copies the terminating zero too. The rest of the 64 MiB block stays
        // unwritten.
        std::memcpy(copy, path.c_str(), (path.size() + 1) * sizeof(char16_t));
        copies.push_back(copy);
        StatsThreadInfo request = StatsThreadInfo::forDevice(handle);
        request.diskDumpConfig.capturePath = reinterpret_cast<const NerivoAPIWideChar*>(copy);
        // Both requests carry the same pointer, so only one of them may release it.
        emit requester->signal_dd_set_config(request);
        emit requester->signal_dd_start(request);
    }
    waitForWorker();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators keep freed blocks mapped (in quarantine);
    // there a leak or a second release is theirs to report.
    // Another thread's large block may since have been mapped at the same
    // place: then the copy's text is gone from it all the same.
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::u16string path = u"/nonexistent/capture.pcap";
    for (void* copy : copies) {
        // mincore wants a page-aligned address, while malloc returns one a little way into the
        // mapping. Clearing the low bits rounds down: with 4096-byte pages, an address ending in
        // 0x010 becomes one ending in 0x000.
        auto* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(copy) & ~static_cast<uintptr_t>(page - 1));
        unsigned char resident = 0;
        // mincore fails with ENOMEM when the page is not mapped. The memcmp below runs only if the
        // page is still there, as reading an unmapped one would crash.
        const bool unmapped = ::mincore(start, static_cast<size_t>(page), &resident) == -1 && errno == ENOMEM;
        EXPECT_TRUE(unmapped || std::memcmp(copy, path.c_str(), path.size() * sizeof(char16_t)) != 0)
            << "the copy was never released";
    }
#endif
}

class FirmwareUpdateTest : public StatsThreadTest {
protected:
    // SetUp of the base class picks this up, so the emulator starts with the option before the
    // worker connects.
    std::vector<std::string> emulatorArguments() const override { return {"--fast-firmware"}; }
};

TEST_F(FirmwareUpdateTest, FlashReportsProgressThenOneResult) {
    // Beyond ASCII, in the local 8-bit encoding (UTF-8 here).
    const std::string path = QDir::temp().filePath("fläsh.img").toStdString();
    nerivo::testing::writeFirmwareImage(path, nerivo::testing::firmwareImage("VX8+", 64, 32));
    StatsThreadInfo request = StatsThreadInfo::forDevice(1);
    // snprintf cuts a path that is too long and still ends it with a zero. The "ä" takes two bytes
    // here, so the bytes, not the characters, must fit.
    std::snprintf(request.firmwarePath, sizeof request.firmwarePath, "%s", path.c_str());
    emit requester->signal_start_update(request);
    // Flashing runs through many steps even in the fast mode, hence the longer limit of 60 s.
    ASSERT_TRUE(processEventsUntil([&] { return !requester->results.empty(); }, std::chrono::seconds(60)));
    // Keeps processing events a little longer, so that a second result would arrive and break the
    // count of one.
    processEventsFor(std::chrono::milliseconds(200));
    ASSERT_EQ(requester->results.size(), 1u);
    EXPECT_EQ(requester->results[0].updateSuccess, 1);
    EXPECT_EQ(requester->results[0].updateProgress, 100);
    EXPECT_EQ(requester->results[0].handle, 1);
    // How many progress reports arrive is left open; only the last one has to be 100.
    ASSERT_GE(requester->progress.size(), 1u);
    EXPECT_EQ(requester->progress.back().updateProgress, 100);
}

TEST_F(FirmwareUpdateTest, RefusedStartGivesOneResultAndNoProgress) {
    // Neither device 99 nor the image file exists, so the update cannot begin. The requester must
    // still get its one result, with updateSuccess 0.
    StatsThreadInfo request = StatsThreadInfo::forDevice(99);
    std::snprintf(request.firmwarePath, sizeof request.firmwarePath, "%s", "/nonexistent.img");
    emit requester->signal_start_update(request);
    ASSERT_TRUE(processEventsUntil([&] { return !requester->results.empty(); }));
    // Gives a late progress report or a second result time to arrive before both are ruled out.
    processEventsFor(std::chrono::milliseconds(200));
    ASSERT_EQ(requester->results.size(), 1u);
    EXPECT_EQ(requester->results[0].updateSuccess, 0);
    EXPECT_TRUE(requester->progress.empty());
}

}  // namespace
