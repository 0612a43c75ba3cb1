// Disk dump through the library against a real emulator: the configuration
// requests on the wire, the status, the events, and the capture files the
// device writes, read back with tshark and capinfos.

#include "capture_tools.h"
#include "library_fixture.h"
#include "request_codes.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

using namespace nerivo::detail;
using nerivo::testing::u16;
using nerivo::testing::eventually;
using nerivo::testing::hex;
using nerivo::testing::LibraryTest;
using nerivo::testing::lines;
using nerivo::testing::runTool;
namespace fs = std::filesystem;

namespace {

// Drives disk dumps from configuration to finished capture files. A test builds a configuration
// with config(), sends it with NerivoAPIDiskDumpSetConfig, then starts and stops the dump. Since
// the device works on its own time, tests poll status() or the recorded events through
// eventually() before they look at the files. The emulator may write only below the fixture's
// temporary folder, which capture() and files() refer to. Other tests plant faults or replies to
// check how many requests go out before a refusal and how the status is decoded.
constexpr uint64_t kCache = 100ull << 20;


// UTF-16LE bytes of a text with its terminator, as the request log shows them.
std::string wireText(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return hex(bytes);
}

std::vector<uint32_t> codesOf(const nlohmann::json& log) {
    std::vector<uint32_t> codes;
    for (const auto& entry : log) {
        codes.push_back(entry["code"].get<uint32_t>());
    }
    return codes;
}

// The order is part of what is tested: a configuration that stops early must have sent a prefix of
// this list, so RefusalsSendWhatWasSentBefore compares against its first entries.
const std::vector<uint32_t> kNineRequests = {
    code::DiskDumpLoop,      code::DiskDumpFileSizeLimit, code::DiskDumpCacheSize,
    code::DiskDumpPath,      code::DiskDumpFileCount,     code::DiskDumpZero,
    code::DiskDumpOption1,   code::DiskDumpDurationLimit, code::DiskDumpOption2,
};

// The (running, result) pairs the disk-dump callback saw.
struct DiskDumpEvents {
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;

    // Static, because the library takes a plain function pointer; the recorder itself comes back
    // through the user pointer given at registration. The device handle is ignored, so one
    // recorder cannot tell two devices apart.
    static void record(NerivoAPIDeviceHandle, void* data, void* user) {
        auto* self = static_cast<DiskDumpEvents*>(user);
        const auto* event = static_cast<const NerivoAPIDiskDumpEvent*>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->seen.emplace_back(event->running, event->result);
    }
    // Returns a copy, so callers can walk the events without holding the lock.
    std::vector<std::pair<int, int>> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    // Looks through the whole history, so an equal event from an earlier step also satisfies it.
    // It takes no lock of its own: all() locks, and a std::mutex must not be locked twice by one
    // thread.
    bool saw(std::pair<int, int> event) {
        auto events = all();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

// A folder that the emulator may write captures to (its capture root).
class CaptureRoot {
public:
    CaptureRoot() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/nerivo-dd-XXXXXX";
        if (!::mkdtemp(pattern)) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~CaptureRoot() {
        // The error_code overload keeps a failed cleanup from throwing out of a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class DiskDumpTest : public LibraryTest {
protected:
    std::vector<std::string> emulatorArguments() const override { return {"--capture-root", root_.path()}; }

    // Stops both dumps while the emulator is still up, before the base class takes it down. The
    // results are ignored because many tests have already stopped the dump, unplugged the device
    // or ended the emulator.
    void TearDown() override {
        NerivoAPIDiskDumpStop(1);
        NerivoAPIDiskDumpStop(2);
        LibraryTest::TearDown();
    }

    // A configuration whose capture path stays valid as long as the test.
    NerivoAPIDiskDumpConfig config(const std::string& path) {
        paths_.push_back(u16(path));
        NerivoAPIDiskDumpConfig result{};
        result.capturePath = paths_.back().c_str();
        result.cacheSize = kCache;
        return result;
    }

    std::string capture(const std::string& name) const { return root_.path() + "/" + name; }

    // Gives bare names, not full paths, from the top level of the folder. Being sorted, the set
    // can be compared whole, so an unexpected extra file fails a test as well.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the call
    // fails, the failure is recorded and the zeroed structure is returned, which reads as "not
    // running".
    NerivoAPIDiskDumpStatus status(uint32_t id = 1) {
        NerivoAPIDiskDumpStatus result{};
        EXPECT_EQ(NerivoAPIDiskDumpGetStatus(id, &result), 0);
        return result;
    }

    // Call this before starting a dump, or the first event may be missed. The library is given the
    // address of events_, which is a member so that it lasts through TearDown.
    DiskDumpEvents& watchEvents(uint32_t id) {
        EXPECT_EQ(NerivoAPIAddDeviceCallback(id, NerivoAPIDeviceCallback_DiskDump, &DiskDumpEvents::record, &events_),
                  0);
        return events_;
    }

    // Built with the fixture and destroyed after TearDown, so the folder is there for as long as a
    // dump may write to it.
    CaptureRoot root_;
    std::list<std::u16string> paths_;
    DiskDumpEvents events_;
};

TEST_F(DiskDumpTest, SetConfigSendsTheNineRequestsInOrder) {
    // A relative path with a detour: the library has to send it absolute and with ".." resolved,
    // as the device does not share the caller's working directory.
    NerivoAPIDiskDumpConfig c = config("captures/../run.pcapng");
    c.loop = 1;
    c.option1 = 1;
    // Eight different bytes, so a wrong byte order or a cut to 32 bits would show in the logged
    // value.
    c.fileSizeLimit = 0x1122334455667788ull;
    c.fileCount = 7;
    c.durationLimit = 60;
    emulator().mark();
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(2, &c), 0);

    const auto log = emulator().requests();
    ASSERT_EQ(codesOf(log), kNineRequests);
    const std::string absolute = fs::current_path().string() + "/run.pcapng";
    // Numbers go out low byte first, at their own widths. The cache size, 100 << 20 = 0x06400000,
    // fills eight bytes as 0000400600000000, while the file count 7 fills four as 07000000.
    const std::vector<std::string> inputs = {
        "01", "8877665544332211", "0000400600000000", wireText(u16(absolute)), "07000000",
        "00000000", "01", "3c000000", "00",
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(log[i]["input"], inputs[i]) << "request " << i;
        EXPECT_EQ(log[i]["id"], 2);
        EXPECT_EQ(log[i]["capacity"], 0);
    }
}

TEST_F(DiskDumpTest, NonAsciiPathReachesTheDeviceAndTheDisk) {
    // "café 😀.pcapng": a character of two UTF-8 bytes and a surrogate pair.
    const std::u16string name = u"caf\u00e9 \U0001F600.pcapng";
    const std::u16string path = u16(root_.path() + "/") + name;
    NerivoAPIDiskDumpConfig c = config("");
    // Replaces the pointer config() set. The local string outlives the calls that use it.
    c.capturePath = path.c_str();
    emulator().mark();
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(1, &c), 0);
    EXPECT_EQ(emulator().requests(code::DiskDumpPath)[0]["input"], wireText(path));
    ASSERT_EQ(NerivoAPIDiskDumpStart(1), 0);
    ASSERT_EQ(NerivoAPIDiskDumpStop(1), 0);
    // A successful stop does not mean the file is finished, so the test waits until the device
    // reports that it no longer runs.
    ASSERT_TRUE(eventually([&] { return status().running == 0; }));
    EXPECT_EQ(files(), std::set<std::string>{"caf\xc3\xa9 \xf0\x9f\x98\x80.pcapng"});
}

TEST_F(DiskDumpTest, FlagsAreSentAsOneOnlyForTheValueOne) {
    // 2 and -1 are the telling values: a plain test for nonzero would send them as 01.
    for (int32_t value : {0, 1, 2, -1}) {
        NerivoAPIDiskDumpConfig c = config(capture("a.pcapng"));
        c.loop = value;
        c.option1 = value;
        emulator().mark();
        ASSERT_EQ(NerivoAPIDiskDumpSetConfig(2, &c), 0);
        const std::string expected = value == 1 ? "01" : "00";
        EXPECT_EQ(emulator().requests(code::DiskDumpLoop)[0]["input"], expected) << value;
        EXPECT_EQ(emulator().requests(code::DiskDumpOption1)[0]["input"], expected) << value;
    }
}

TEST_F(DiskDumpTest, RefusalsSendWhatWasSentBefore) {
    // Two devices of one model that differ only in firmware, 299 and 300, stand on either side of
    // the limit for option2.
    const uint32_t k6 = plugDevice({{"model", "0x4D"}, {"hw_firmware", 299}});
    const uint32_t k6new = plugDevice({{"model", "0x4D"}, {"hw_firmware", 300}});
    const uint32_t badFirmware = plugDevice({{"model", "0x4A"}});  // no disk dump

    struct Case {
        const char* what;
        uint32_t id;
        int32_t mode;
        int32_t option2;
        int32_t result;
        size_t requestsSent;
    };
    // The counts show when each check happens. The device and option2 are checked before anything
    // is sent, while the mode and the disk-dump capability are checked after the fifth request. A
    // refused configuration can therefore leave the device with the first five settings changed.
    const Case cases[] = {
        {"mode 1", 1, 1, 0, NerivoAPIRet_Unsupported, 5},
        {"no disk-dump capability", badFirmware, 0, 0, NerivoAPIRet_Unsupported, 5},
        {"option2 with firmware 299", k6, 0, 1, NerivoAPIRet_Unsupported, 0},
        {"option2 with firmware 300", k6new, 0, 1, 0, 9},
        {"unknown device", 99, 0, 0, NerivoAPIRet_NoDevice, 0},
    };
    for (const Case& c : cases) {
        NerivoAPIDiskDumpConfig cfg = config(capture("a.pcapng"));
        cfg.mode = c.mode;
        cfg.option2 = c.option2;
        emulator().mark();
        EXPECT_EQ(NerivoAPIDiskDumpSetConfig(c.id, &cfg), c.result) << c.what;
        const auto log = emulator().requests();
        EXPECT_EQ(codesOf(log), std::vector<uint32_t>(kNineRequests.begin(), kNineRequests.begin() + c.requestsSent))
            << c.what;
        if (c.requestsSent == 9) {
            EXPECT_EQ(log[8]["input"], "01") << c.what;
        }
    }
}

TEST_F(DiskDumpTest, FirstFailingRequestEndsTheConfiguration) {
    struct Case {
        const char* what;
        uint32_t failingCode;
        bool emptyPath;
        int32_t result;
        size_t requestsSent;
    };
    // The failing request is itself counted: the cache size is the third, so 3 are logged. An
    // empty path also gives 3, because the fourth request is never made. A refused path is
    // reported as NerivoAPIRet_Failure, where the other refused requests give kTransportFailed.
    const Case cases[] = {
        {"cache size refused", code::DiskDumpCacheSize, false, kTransportFailed, 3},
        {"path refused", code::DiskDumpPath, false, NerivoAPIRet_Failure, 4},
        {"empty path never sent", 0, true, NerivoAPIRet_Failure, 3},
        {"option 2 refused", code::DiskDumpOption2, false, kTransportFailed, 9},
    };
    for (const Case& c : cases) {
        if (c.failingCode) {
            // A fault is used up by one request: the last case gets past the cache size and the
            // path, which earlier cases made fail.
            emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", c.failingCode}, {"kind", "fail"}});
        }
        NerivoAPIDiskDumpConfig cfg = config(c.emptyPath ? "" : capture("a.pcapng"));
        emulator().mark();
        EXPECT_EQ(NerivoAPIDiskDumpSetConfig(1, &cfg), c.result) << c.what;
        EXPECT_EQ(emulator().requests().size(), c.requestsSent) << c.what;
    }
    NerivoAPIDiskDumpConfig noPath = config("");
    // A null path is answered like an empty one.
    noPath.capturePath = nullptr;
    EXPECT_EQ(NerivoAPIDiskDumpSetConfig(1, &noPath), NerivoAPIRet_Failure);
}

TEST_F(DiskDumpTest, StatusReplyIsDecoded) {
    struct Case {
        uint64_t running, high, code;
        uint8_t expectedRunning, expectedHigh;
        int32_t expectedStatus;
    };
    // Nonzero flags come back as 1, so running 5 gives 1 and high 2 gives 1. The error code is
    // matched as a whole number and not bit by bit: 5 is not read as 1 plus 4 but falls to
    // NerivoAPIRet_Failure.
    const Case cases[] = {
        {5, 0, 8, 1, 0, NerivoAPIRet_CaptureNotReady}, {0, 2, 0, 0, 1, 0},
        {1, 1, 1, 1, 1, NerivoAPIRet_CannotCreateFile}, {0, 0, 2, 0, 0, NerivoAPIRet_CannotAllocateCache},
        {0, 0, 16, 0, 0, NerivoAPIRet_CacheTooSmall},  {0, 0, 5, 0, 0, NerivoAPIRet_Failure},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> reply(8256, 0xAA);  // beyond the eight words: not read
        // The fixed words 3, 4, 5, 7 and 9 all differ, so two swapped members would be noticed.
        const uint64_t words[8] = {c.running, c.high, 3, 4, 5, c.code, 7, 9};
        for (size_t w = 0; w < 8; ++w) {
            for (size_t i = 0; i < 8; ++i) {
                // Each word is little-endian: the error code is word 5, so its low byte lands in
                // reply[40].
                reply[8 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
            }
        }
        emulator().control({{"cmd", "set_reply"}, {"id", 1}, {"code", code::DiskDumpStatus}, {"hex", hex(reply)}});
        const NerivoAPIDiskDumpStatus s = status();
        EXPECT_EQ(s.running, c.expectedRunning);
        EXPECT_EQ(s.highCacheUsage, c.expectedHigh);
        EXPECT_EQ(s.usedCache, 3u);
        EXPECT_EQ(s.bytesWritten, 4u);
        EXPECT_EQ(s.bytesDropped, 5u);
        EXPECT_EQ(s.errorStatus, c.expectedStatus) << c.code;
        EXPECT_EQ(s.maxCacheSize, 7u);
        EXPECT_EQ(s.filesWritten, 9u);
    }
    emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", code::DiskDumpStatus}, {"kind", "size"}, {"size", 100}});
    NerivoAPIDiskDumpStatus s{};
    // A reply of the wrong length gives back that length instead of a status code.
    EXPECT_EQ(NerivoAPIDiskDumpGetStatus(1, &s), 100);
}

TEST_F(DiskDumpTest, UnknownDeviceIsRefusedBeforeAnythingIsSent) {
    NerivoAPIDiskDumpStatus s{};
    NerivoAPIDiskDumpConfig c = config(capture("a.pcapng"));
    emulator().mark();
    EXPECT_EQ(NerivoAPIDiskDumpSetConfig(9, &c), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIDiskDumpStart(9), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIDiskDumpStop(9), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIDiskDumpGetStatus(9, &s), NerivoAPIRet_NoDevice);
    EXPECT_TRUE(emulator().requests().empty());
}

TEST_F(DiskDumpTest, CaptureFileFollowsTheDeviceClockAndToolsReadIt) {
    // The device clock is set a day ahead of the host.
    const auto hostNow = std::chrono::system_clock::now().time_since_epoch();
    // 86400 seconds is one day, far outside the 30 seconds allowed below, so frames stamped with
    // host time would fail.
    const uint32_t deviceSeconds =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(hostNow).count() + 86400);
    NerivoAPITimingTime time{NerivoAPITimeSource_Manual, deviceSeconds, 0};
    ASSERT_EQ(NerivoAPISetTimingTime(2, &time), 0);

    DiskDumpEvents& events = watchEvents(2);
    NerivoAPIDiskDumpConfig c = config(capture("run.pcapng"));
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(2, &c), 0);
    ASSERT_EQ(NerivoAPIDiskDumpStart(2), 0);
    // The first status is read only after the start event, so running is sure to be 1 by then.
    ASSERT_TRUE(eventually([&] { return events.saw({1, 0}); }));

    const NerivoAPIDiskDumpStatus first = status(2);
    EXPECT_EQ(first.running, 1);
    EXPECT_EQ(first.maxCacheSize, kCache);
    // Lets the file grow well past its headers, so that there are enough frames for the checks on
    // the rows.
    ASSERT_TRUE(eventually([&] { return status(2).bytesWritten > first.bytesWritten + 400000; }));
    EXPECT_EQ(NerivoAPIDiskDumpStart(2), NerivoAPIRet_Failure) << "a running dump is not started twice";

    ASSERT_EQ(NerivoAPIDiskDumpStop(2), 0);
    ASSERT_TRUE(eventually([&] { return events.saw({0, 0}); }));
    const NerivoAPIDiskDumpStatus last = status(2);
    EXPECT_EQ(last.running, 0);
    EXPECT_EQ(last.errorStatus, 0);
    EXPECT_EQ(last.filesWritten, 1u);
    // Compared only after the stop event, when the file no longer grows. The match with the file
    // size means the count covers the file's own headers and not just frame data.
    EXPECT_EQ(last.bytesWritten, fs::file_size(capture("run.pcapng")));
    EXPECT_EQ(events.all().front(), std::make_pair(1, 0));
    EXPECT_EQ(files(), std::set<std::string>{"run.pcapng"});

    auto info = runTool({"capinfos", "-M", capture("run.pcapng")});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("nanoseconds"), std::string::npos) << info.out;

    auto frames = runTool({"tshark", "-r", capture("run.pcapng"), "-T", "fields", "-e", "frame.time_epoch", "-e",
                           "frame.interface_id", "-e", "frame.protocols"});
    ASSERT_EQ(frames.exitStatus, 0) << frames.err;
    const auto rows = lines(frames.out);
    ASSERT_GT(rows.size(), 100u);
    std::string previous;
    std::set<std::string> interfaces;
    for (const std::string& row : rows) {
        std::istringstream fields(row);
        std::string time, interfaceId, protocols;
        fields >> time >> interfaceId >> protocols;
        // The point and nine digits make 10 characters. This also gives the times equal widths,
        // which the string comparison after it depends on.
        ASSERT_EQ(time.size() - time.find('.'), 10u) << "nanosecond timestamp: " << time;
        ASSERT_GE(time, previous) << "timestamps go forward";  // equal widths compare as numbers
        previous = time;
        // stol stops at the point, so this is the whole seconds.
        const long seconds = std::stol(time);
        EXPECT_NEAR(seconds, deviceSeconds, 30) << "stamped with the device clock";
        interfaces.insert(interfaceId);
        EXPECT_TRUE(protocols == "eth:ethertype:ip:tcp:data" || protocols == "eth:ethertype:ip:udp:data") << protocols;
    }
    // Frames of both interfaces must be in the one file.
    EXPECT_EQ(interfaces, (std::set<std::string>{"0", "1"}));
}

TEST_F(DiskDumpTest, FileCountEndsTheDumpWithTheWholeSet) {
    DiskDumpEvents& events = watchEvents(1);
    NerivoAPIDiskDumpConfig c = config(capture("set.pcapng"));
    c.fileSizeLimit = 200000;
    c.fileCount = 3;
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(1, &c), 0);
    ASSERT_EQ(NerivoAPIDiskDumpStart(1), 0);
    // Nobody calls stop here: with loop off, the dump ends by itself once the third file is full.
    ASSERT_TRUE(eventually([&] { return events.saw({0, 0}); }));
    const NerivoAPIDiskDumpStatus s = status();
    EXPECT_EQ(s.running, 0);
    EXPECT_EQ(s.filesWritten, 3u);
    // The first file keeps the given name, and numbering starts at 00001 with the second.
    EXPECT_EQ(files(), (std::set<std::string>{"set.pcapng", "set_00001.pcapng", "set_00002.pcapng"}));
    for (const std::string& name : files()) {
        // The limit holds for the finished file, so a new one has to be started before a frame
        // would cross it.
        EXPECT_LE(fs::file_size(capture(name)), c.fileSizeLimit) << name;
        EXPECT_EQ(runTool({"capinfos", capture(name)}).exitStatus, 0) << name;
    }
}

TEST_F(DiskDumpTest, RingKeepsTheFileCount) {
    NerivoAPIDiskDumpConfig c = config(capture("ring.pcapng"));
    c.loop = 1;
    c.fileSizeLimit = 100000;
    c.fileCount = 2;
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(1, &c), 0);
    ASSERT_EQ(NerivoAPIDiskDumpStart(1), 0);
    // filesWritten counts each file begun or reused, not those on disk. Reaching 5 with a ring of
    // 2 means that both names were used again. A loop has no end of its own, so the stop below is
    // needed.
    ASSERT_TRUE(eventually([&] { return status().filesWritten >= 5; }));
    ASSERT_EQ(NerivoAPIDiskDumpStop(1), 0);
    ASSERT_TRUE(eventually([&] { return status().running == 0; }));
    EXPECT_EQ(files(), (std::set<std::string>{"ring.pcapng", "ring_00001.pcapng"}));
}

// The device side runs a start or a stop and only then replies: when the
// connection ends before the reply, the call fails, and the request is not
// sent again (a second start would be refused, the dump running).
TEST_F(DiskDumpTest, AStartOrStopWhoseReplyIsLostRunsOnceAndFails) {
    NerivoAPIDiskDumpConfig c = config(capture("cut.pcapng"));
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(1, &c), 0);
    struct Case {
        const char* what;
        uint32_t request;
        NerivoAPIRet (*call)(uint32_t);
        int32_t runningAfter;
    };
    // The order matters: the stop case needs the dump that the start case left running.
    const Case cases[] = {
        {"start", code::DiskDumpStart, NerivoAPIDiskDumpStart, 1},
        {"stop", code::DiskDumpStop, NerivoAPIDiskDumpStop, 0},
    };
    for (const Case& c : cases) {
        // With size 0 the connection ends before a single byte of the reply. The status calls
        // after it must succeed, so the library has to connect again by itself.
        emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", c.request}, {"kind", "cut"}, {"size", 0}});
        emulator().mark();
        EXPECT_EQ(c.call(1), NerivoAPIRet_Failure) << c.what;
        EXPECT_EQ(emulator().requests(c.request).size(), 1u) << c.what;
        // Shows that the device did act, although the call reported failure.
        EXPECT_TRUE(eventually([&] { return status().running == c.runningAfter; })) << c.what;
    }
    EXPECT_EQ(files(), std::set<std::string>{"cut.pcapng"});
}

TEST_F(DiskDumpTest, DurationLimitStartsAFilePerSpan) {
    NerivoAPIDiskDumpConfig c = config(capture("timed.pcapng"));
    c.durationLimit = 1;
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(1, &c), 0);
    ASSERT_EQ(NerivoAPIDiskDumpStart(1), 0);
    // Once the third file exists, the first two are complete and cover a full span each.
    ASSERT_TRUE(eventually([&] { return files().count("timed_00002.pcapng") == 1; }));
    ASSERT_EQ(NerivoAPIDiskDumpStop(1), 0);
    ASSERT_TRUE(eventually([&] { return status().running == 0; }));
    // A busy machine's stop may land a span later: the files go on in order.
    const std::set<std::string> written = files();
    std::set<std::string> inOrder{"timed.pcapng"};
    // Expects at least three names, even if fewer files were written, and otherwise as many as
    // there are. With five files the names run to timed_00004, so a gap in the numbers fails the
    // comparison.
    for (size_t index = 1; index < std::max<size_t>(written.size(), 3); ++index) {
        char name[48];
        std::snprintf(name, sizeof name, "timed_%05zu.pcapng", index);
        inOrder.insert(name);
    }
    EXPECT_EQ(written, inOrder);
    for (const char* name : {"timed.pcapng", "timed_00001.pcapng"}) {
        auto span = runTool({"capinfos", "-u", "-M", "-T", "-r", capture(name)});
        ASSERT_EQ(span.exitStatus, 0) << span.err;
        // capinfos prints one tab-separated row here, with the duration last.
        const double seconds = std::stod(span.out.substr(span.out.rfind('\t') + 1));
        EXPECT_GT(seconds, 0.99) << name;
        // Strictly below one second: a frame at a full second or later belongs to the next file.
        EXPECT_LT(seconds, 1.0) << name;
    }
}

TEST_F(DiskDumpTest, StartsTheDeviceRefusesReportTheirReason) {
    DiskDumpEvents& events = watchEvents(1);
    // Nothing configured yet.
    EXPECT_EQ(NerivoAPIDiskDumpStart(1), NerivoAPIRet_Failure);
    EXPECT_EQ(status().errorStatus, NerivoAPIRet_CaptureNotReady);
    ASSERT_TRUE(eventually([&] { return events.saw({0, NerivoAPIRet_CaptureNotReady}); }));

    struct Case {
        const char* what;
        std::string path;
        uint64_t cache;
        int32_t status;
    };
    const Case cases[] = {
        {"outside the capture root", "/tmp/elsewhere.pcapng", kCache, NerivoAPIRet_CannotCreateFile},
        {"missing folder", capture("missing/a.pcapng"), kCache, NerivoAPIRet_CannotCreateFile},
        {"cache too small", capture("a.pcapng"), 4096, NerivoAPIRet_CacheTooSmall},
        {"cache beyond memory", capture("a.pcapng"), 1ull << 40, NerivoAPIRet_CannotAllocateCache},
    };
    for (const Case& c : cases) {
        NerivoAPIDiskDumpConfig cfg = config(c.path);
        cfg.cacheSize = c.cache;
        // The configuration is accepted in all four cases, because the device judges the path and
        // cache size only when the dump starts.
        ASSERT_EQ(NerivoAPIDiskDumpSetConfig(1, &cfg), 0) << c.what;
        EXPECT_EQ(NerivoAPIDiskDumpStart(1), NerivoAPIRet_Failure) << c.what;
        const NerivoAPIDiskDumpStatus s = status();
        EXPECT_EQ(s.running, 0) << c.what;
        EXPECT_EQ(s.errorStatus, c.status) << c.what;
        EXPECT_TRUE(eventually([&] { return events.saw({0, c.status}); })) << c.what;
    }
    // A refused start must not leave an empty file behind, inside the capture root or outside it.
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(fs::exists("/tmp/elsewhere.pcapng"));
}

TEST_F(DiskDumpTest, UnplugAndEmulatorExitCompleteTheFiles) {
    NerivoAPIDiskDumpConfig one = config(capture("one.pcapng"));
    NerivoAPIDiskDumpConfig two = config(capture("two.pcapng"));
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(1, &one), 0);
    ASSERT_EQ(NerivoAPIDiskDumpSetConfig(2, &two), 0);
    ASSERT_EQ(NerivoAPIDiskDumpStart(1), 0);
    ASSERT_EQ(NerivoAPIDiskDumpStart(2), 0);
    ASSERT_TRUE(eventually([&] { return status(1).bytesWritten > 0 && status(2).bytesWritten > 0; }));

    // Device 1 is unplugged while its dump runs, and device 2 is still writing when the emulator
    // exits, so the two ways of ending without a stop call are both covered.
    unplugDevice(1);
    EXPECT_TRUE(fs::exists(capture("one.pcapng")));
    emulator().stop();
    EXPECT_EQ(files(), (std::set<std::string>{"one.pcapng", "two.pcapng"}));
    for (const std::string& name : files()) {
        // capinfos has to accept both files, which shows that they were closed properly.
        EXPECT_EQ(runTool({"capinfos", capture(name)}).exitStatus, 0) << name;
    }
}

}  // namespace
