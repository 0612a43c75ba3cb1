// Disk-dump sessions in process: what a start accepts, how the files of a
// set are named, limits, the ring, the cache and the events.

#include "capture_tools.h"
#include "device_clock.h"
#include "disk_dump_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace nerivo::emulator;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kEventsToken = 77;

// Gives each test a root folder with "captures" inside it, which leaves room beside it for folders
// that a dump must not reach. Sessions are locals of the test bodies, so they are gone before
// TearDown deletes the files.
class DiskDumpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("nerivo-dd-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "captures");
        // nextEvent takes events under this same token, so the registration has to come before a
        // test starts its session.
        events_.registerClient(kEventsToken);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A 100 MiB cache and a path in the capture folder; tests that need limits or a ring set them
    // on the returned copy.
    DiskDumpSettings settings(const std::string& name = "run.pcapng") const {
        DiskDumpSettings result;
        result.path = (root_ / "captures" / name).string();
        result.cacheSize = 100ull << 20;
        return result;
    }

    // The next event, as (running, status code).
    std::pair<bool, uint64_t> nextEvent() {
        auto record = events_.take(kEventsToken, std::chrono::seconds(5));
        // The fatal ASSERT macros only work in functions that return void, so a missing event is
        // recorded here and the function returns a made-up pair of false and all ones.
        EXPECT_TRUE(record) << "no event";
        if (!record) {
            return {false, ~0ull};
        }
        uint64_t status = 0;
        // The status code is a little-endian 64-bit value in bytes 16 to 23 of the record: 05 01
        // followed by zeros reads as 0x105. Byte 12 is the running flag.
        for (int i = 0; i < 8; ++i) {
            status |= static_cast<uint64_t>((*record)[16 + i]) << (8 * i);
        }
        return {(*record)[12] != 0, status};
    }

    // Returns a set because directory order is unspecified. Links and folders are listed along
    // with files, so leftovers of either kind also break a comparison.
    std::set<std::string> filesIn(const std::string& folder = "captures") const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ / folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Polls up to 1000 times, 10 ms apart, so it gives up after about ten seconds. The condition
    // is evaluated once more for the result and should therefore stay true once it is, as a
    // growing counter does.
    template <typename Condition>
    static bool waitFor(Condition condition) {
        for (int i = 0; i < 1000 && !condition(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    fs::path root_;
    EventHub events_;
};

// Builds the configuration as requests would have left it, with a cache size that passes by
// default, so that a case can vary the path alone.
VirtualDevice::DiskDumpConfig configFor(const std::u16string& path, uint64_t cacheSize = 100ull << 20) {
    VirtualDevice::DiskDumpConfig config;
    config.pathSet = true;
    config.path = path;
    config.cacheSize = cacheSize;
    return config;
}

// Copies each char into one UTF-16 unit, which is right for ASCII text only.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(DiskDumpFileNames, FirstFileThenNumberedInTheSameFolder) {
    DiskDumpSettings set;
    set.path = "/c/run.pcapng";
    EXPECT_EQ(diskDumpFileName(set, 0), "/c/run.pcapng");
    EXPECT_EQ(diskDumpFileName(set, 1), "/c/run_00001.pcapng");
    // Five digits are the minimum width, not a limit.
    EXPECT_EQ(diskDumpFileName(set, 123456), "/c/run_123456.pcapng");
    set.fileCount = 3;
    EXPECT_EQ(diskDumpFileName(set, 3), "/c/run_00003.pcapng");  // no ring: counts on
    set.loop = true;
    // With the ring on, the index counts modulo the file count: 3 % 3 = 0 gives the plain first
    // name again, 5 % 3 = 2 gives _00002.
    EXPECT_EQ(diskDumpFileName(set, 3), "/c/run.pcapng");
    EXPECT_EQ(diskDumpFileName(set, 5), "/c/run_00002.pcapng");
    set.path = "/c/plain";
    // Without an extension the number simply goes to the end of the name.
    EXPECT_EQ(diskDumpFileName(set, 1), "/c/plain_00001");
}

TEST_F(DiskDumpSessionTest, StartChecksRefuseWithTheDriverCodes) {
    fs::create_directories(root_ / "outside");
    // Lies inside the root by name but leads out of it, so a check that only compares path texts
    // would let it pass.
    fs::create_symlink(root_ / "outside", root_ / "captures" / "link");
    std::ofstream(root_ / "captures" / "file.txt") << "x";
    const std::string root = (root_ / "captures").string();
    const std::string inside = root + "/";

    struct Case {
        const char* what;
        VirtualDevice::DiskDumpConfig config;
        uint64_t code;
    };
    // The cache size is valid here, which leaves the unset path as the only reason to refuse.
    VirtualDevice::DiskDumpConfig notSet;
    notSet.cacheSize = 100ull << 20;
    // Each refused row breaks one condition. The cache limits are probed one byte beyond either
    // end, and the last row shows that "sub/.." is accepted as long as the result stays inside the
    // root, even though "sub" doesn't exist.
    const Case cases[] = {
        {"no path sent", notSet, disk_dump_code::kNotReady},
        {"no cache", configFor(wide(inside + "a.pcapng"), 0), disk_dump_code::kCacheTooSmall},
        {"cache below 1 MiB", configFor(wide(inside + "a.pcapng"), kMinimumCacheSize - 1), disk_dump_code::kCacheTooSmall},
        {"cache beyond memory", configFor(wide(inside + "a.pcapng"), kMaximumCacheSize + 1),
         disk_dump_code::kCannotAllocateCache},
        {"relative path", configFor(u"captures/a.pcapng"), disk_dump_code::kCannotCreateFile},
        {"folder outside the root", configFor(wide((root_ / "outside" / "a.pcapng").string())),
         disk_dump_code::kCannotCreateFile},
        {"dot-dot out of the root", configFor(wide(inside + "../outside/a.pcapng")), disk_dump_code::kCannotCreateFile},
        {"symbolic link out of the root", configFor(wide(inside + "link/a.pcapng")), disk_dump_code::kCannotCreateFile},
        {"missing folder", configFor(wide(inside + "missing/a.pcapng")), disk_dump_code::kCannotCreateFile},
        {"folder is a file", configFor(wide(inside + "file.txt/a.pcapng")), disk_dump_code::kCannotCreateFile},
        {"path is a folder", configFor(wide(inside + "link")), disk_dump_code::kCannotCreateFile},
        {"unpaired surrogate", configFor(wide(inside) + u"\xD800.pcapng"), disk_dump_code::kCannotCreateFile},
        {"accepted", configFor(wide(inside + "sub/../a.pcapng")), disk_dump_code::kOk},
    };
    for (const Case& c : cases) {
        // Only the check runs; no session is started. The label in the message tells which row
        // failed, and the loop goes on to the others.
        const DiskDumpStartCheck check = checkDiskDumpStart(c.config, root);
        EXPECT_EQ(check.statusCode, c.code) << c.what;
    }
    // An accepted path comes back in the settings as it was sent.
    EXPECT_EQ(checkDiskDumpStart(configFor(wide(inside + "a.pcapng")), root).settings.path, inside + "a.pcapng");
    // With "/" as the root, the same path is inside it as well.
    EXPECT_EQ(checkDiskDumpStart(configFor(wide(inside + "a.pcapng")), "/").statusCode, disk_dump_code::kOk);
}

TEST_F(DiskDumpSessionTest, StopCompletesAReadableFileOnTheDeviceClock) {
    const uint64_t start = hostRealTimeNs();
    const int64_t offset = -86400ll * 1000000000ll;  // the device runs a day behind
    {
        // The inner scope destroys the session before the last event and the folder are examined.
        DiskDumpSession session(3, settings(), TrafficModel(1, start, 2000), offset, events_);
        EXPECT_EQ(nextEvent(), std::make_pair(true, disk_dump_code::kOk));
        // Waits for real content, so that the stop has to complete a file that already holds
        // frames.
        ASSERT_TRUE(waitFor([&] { return session.status().bytesWritten > 10000; }));
        // A file in progress carries the suffix ".part"; the final name appears only once the file
        // is complete.
        EXPECT_EQ(filesIn(), std::set<std::string>{"run.pcapng.part"});
        session.stop();
        const DiskDumpStatusWords status = session.status();
        EXPECT_EQ(status.running, 0u);
        EXPECT_EQ(status.filesWritten, 1u);
        // The byte counter must cover the whole file, headers included, and not just the frames.
        EXPECT_EQ(status.bytesWritten, fs::file_size(root_ / "captures" / "run.pcapng"));
    }
    // Taken after the stop, so together with start it brackets the host time of every captured
    // frame.
    const uint64_t stop = hostRealTimeNs();
    EXPECT_EQ(nextEvent(), std::make_pair(false, disk_dump_code::kOk));
    EXPECT_EQ(filesIn(), std::set<std::string>{"run.pcapng"});

    auto result = nerivo::testing::runTool(
        {"tshark", "-r", (root_ / "captures" / "run.pcapng").string(), "-T", "fields", "-e", "frame.time_epoch"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto rows = nerivo::testing::lines(result.out);
    ASSERT_GT(rows.size(), 10u);
    long double previous = 0;
    for (const std::string& row : rows) {
        // The dot and nine digits make ten characters; fewer would mean lost precision.
        ASSERT_EQ(row.size() - row.find('.'), 10u) << row;  // nine fraction digits
        const long double seconds = std::stold(row);
        // At 2000 frames a second a slot lasts 500,000 ns and port B runs half a slot behind port
        // A, so neighbouring frames are at least 250,000 ns apart and no two times are equal.
        EXPECT_GT(seconds, previous);
        previous = seconds;
        // Both bounds are shifted to the device clock, with a millisecond of tolerance on either
        // side.
        EXPECT_GE(seconds, (start + offset) / 1e9L - 0.001L);
        EXPECT_LE(seconds, (stop + offset) / 1e9L + 0.001L);
    }
}

TEST_F(DiskDumpSessionTest, FileCountWithoutRingEndsTheDump) {
    DiskDumpSettings set = settings();
    set.fileSizeLimit = 256 * 1024;
    set.fileCount = 3;
    DiskDumpSession session(3, set, TrafficModel(2, hostRealTimeNs(), 20000), 0, events_);
    EXPECT_EQ(nextEvent(), std::make_pair(true, disk_dump_code::kOk));
    // Nobody calls stop() here: the end event comes from the session itself once the third file is
    // full.
    EXPECT_EQ(nextEvent(), std::make_pair(false, disk_dump_code::kOk));
    EXPECT_TRUE(session.finished());
    EXPECT_EQ(session.status().filesWritten, 3u);
    EXPECT_EQ(filesIn(), (std::set<std::string>{"run.pcapng", "run_00001.pcapng", "run_00002.pcapng"}));
    for (const auto& entry : fs::directory_iterator(root_ / "captures")) {
        EXPECT_LE(entry.file_size(), set.fileSizeLimit) << entry.path();
        // The model's longest frame is 1519 + 6999 = 8518 bytes, so a file that was closed because
        // the next frame didn't fit lacks less than 10,000 bytes to its limit.
        EXPECT_GT(entry.file_size(), set.fileSizeLimit - 10000) << entry.path();
    }
}

TEST_F(DiskDumpSessionTest, RingReusesTheOldestFiles) {
    DiskDumpSettings set = settings();
    set.fileSizeLimit = 64 * 1024;
    set.fileCount = 3;
    set.loop = true;
    DiskDumpSession session(3, set, TrafficModel(3, hostRealTimeNs(), 20000), 0, events_);
    // Eight completed files on three names mean that each name has been used at least twice.
    ASSERT_TRUE(waitFor([&] { return session.status().filesWritten >= 8; }));
    session.stop();
    EXPECT_EQ(filesIn(), (std::set<std::string>{"run.pcapng", "run_00001.pcapng", "run_00002.pcapng"}));
    EXPECT_EQ(session.status().statusCode, disk_dump_code::kOk);
}

// A ring's files are allocated whole before the capture; a ring stopped in
// its first pass leaves only what it wrote, cut to its length, and no file
// allocated for later.
TEST_F(DiskDumpSessionTest, RingStoppedInItsFirstPassLeavesOnlyWhatItWrote) {
    DiskDumpSettings set = settings();
    // At 2000 frames a second per port, 8 MiB take roughly two seconds to fill, so the stop below
    // falls into the first of the four files.
    set.fileSizeLimit = 8ull << 20;
    set.fileCount = 4;
    set.loop = true;
    DiskDumpSession session(3, set, TrafficModel(8, hostRealTimeNs(), 2000), 0, events_);
    EXPECT_EQ(nextEvent(), std::make_pair(true, disk_dump_code::kOk));
    ASSERT_TRUE(waitFor([&] { return session.status().bytesWritten > 0; }));
    session.stop();
    EXPECT_EQ(session.status().statusCode, disk_dump_code::kOk);
    EXPECT_EQ(filesIn(), std::set<std::string>{"run.pcapng"});
    const fs::path file = root_ / "captures" / "run.pcapng";
    // Allocation had given the file its full 8 MiB; equality shows that the unused rest was cut
    // off.
    EXPECT_EQ(fs::file_size(file), session.status().bytesWritten);
    auto result = nerivo::testing::runTool({"capinfos", "-c", file.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}

TEST_F(DiskDumpSessionTest, FullCacheDropsWhatItCannotHold) {
    DiskDumpSettings set = settings();
    set.cacheSize = kMinimumCacheSize;
    // About 1.5 GB/s: far more than a 1 MiB cache holds per write round.
    DiskDumpSession session(3, set, TrafficModel(4, hostRealTimeNs(), 800000), 0, events_);
    // Waits for the first drop instead of a fixed time, so the test doesn't depend on the speed of
    // the disk.
    ASSERT_TRUE(waitFor([&] { return session.status().bytesDropped > 0; }));
    const DiskDumpStatusWords status = session.status();
    EXPECT_EQ(status.maxCacheSize, kMinimumCacheSize);
    EXPECT_LE(status.usedCache, kMinimumCacheSize);
    session.stop();
    // Dropped frames may leave gaps in the capture, but the file must still parse.
    auto result = nerivo::testing::runTool({"capinfos", "-c", (root_ / "captures" / "run.pcapng").string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}

TEST_F(DiskDumpSessionTest, FileThatCannotBeCreatedEndsWithItsCode) {
    DiskDumpSettings set = settings();
    // The folder "gone" is never created, and the session is built directly, without
    // checkDiskDumpStart, which would have refused the path.
    set.path = (root_ / "gone" / "run.pcapng").string();
    DiskDumpSession session(3, set, TrafficModel(5, hostRealTimeNs(), 2000), 0, events_);
    // The start is announced as successful first; the failure to create the file follows as the
    // code of the end event.
    EXPECT_EQ(nextEvent(), std::make_pair(true, disk_dump_code::kOk));
    EXPECT_EQ(nextEvent(), std::make_pair(false, disk_dump_code::kCannotCreateFile));
    EXPECT_EQ(session.status().statusCode, disk_dump_code::kCannotCreateFile);
    EXPECT_EQ(session.status().running, 0u);
}

TEST_F(DiskDumpSessionTest, PlantedLinksAreReplacedNeverFollowed) {
    // Links at the first file's part name and at a ring name that the ring
    // takes over, both leading out of the capture folder.
    fs::create_directories(root_ / "outside");
    // The known text in these files is the evidence: writing through a link would change it.
    const fs::path victims[] = {root_ / "outside" / "first.txt", root_ / "outside" / "ring.txt"};
    for (const fs::path& victim : victims) {
        std::ofstream(victim) << "keep me";
    }
    // One link waits where the first file is opened, the other where the ring's second name will
    // be placed, so both ways of taking over an existing name are covered.
    fs::create_symlink(victims[0], root_ / "captures" / "run.pcapng.part");
    fs::create_symlink(victims[1], root_ / "captures" / "run_00001.pcapng");

    DiskDumpSettings set = settings();
    set.captureRoot = (root_ / "captures").string();
    set.fileSizeLimit = 64 * 1024;
    set.fileCount = 2;
    set.loop = true;
    DiskDumpSession session(3, set, TrafficModel(6, hostRealTimeNs(), 20000), 0, events_);
    // Five completed files on two names: the plain name is used for files 0, 2 and 4, the numbered
    // one for 1 and 3, so both links have been met.
    ASSERT_TRUE(waitFor([&] { return session.status().filesWritten >= 5; }));
    session.stop();
    EXPECT_EQ(session.status().statusCode, disk_dump_code::kOk);

    for (const fs::path& victim : victims) {
        std::ifstream in(victim);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "keep me") << victim;
    }
    EXPECT_EQ(filesIn(), (std::set<std::string>{"run.pcapng", "run_00001.pcapng"}));
    for (const char* name : {"run.pcapng", "run_00001.pcapng"}) {
        const fs::path file = root_ / "captures" / name;
        // is_symlink looks at the entry itself and not at its target, so this proves that a
        // regular file took the link's place.
        EXPECT_FALSE(fs::is_symlink(file)) << name;
        auto result = nerivo::testing::runTool({"capinfos", "-c", file.string()});
        EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
    }
}

// Here the folder is the link, not the file. No start check runs before the session, so the
// session itself has to compare the folder with captureRoot and refuse it.
TEST_F(DiskDumpSessionTest, FolderThatLeadsOutOfTheRootIsNeverWritten) {
    fs::create_directories(root_ / "outside");
    fs::create_symlink(root_ / "outside", root_ / "captures" / "moved");
    DiskDumpSettings set = settings();
    set.path = (root_ / "captures" / "moved" / "run.pcapng").string();
    set.captureRoot = (root_ / "captures").string();
    DiskDumpSession session(3, set, TrafficModel(7, hostRealTimeNs(), 2000), 0, events_);
    EXPECT_EQ(nextEvent(), std::make_pair(true, disk_dump_code::kOk));
    EXPECT_EQ(nextEvent(), std::make_pair(false, disk_dump_code::kCannotCreateFile));
    // Even an empty or partial file in the target folder would count as a failure.
    EXPECT_TRUE(fs::is_empty(root_ / "outside"));
}

}  // namespace
