// The plain values of the capture index: records, queries and users.

#include "index/capturequery.h"
#include "index/capturerecord.h"
#include "index/user.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Bounds are in nanoseconds and printed as seconds with exactly nine decimals, so the fraction has
// to be padded with zeros: 7 becomes 0.000000007, not 0.7. A bound of 0 means no bound and drops
// its clause.
TEST(CaptureQueryTest, DisplayFilterHasTheWindowBothEndsIncludedAndTheUserFilter) {
    struct Case {
        uint64_t start;
        uint64_t end;
        std::string filter;
        std::string expected;
    };
    // Each part can be absent on its own, and " && " may stand only between parts that are
    // present. With nothing set the result is an empty string, without stray brackets.
    const std::vector<Case> cases{
        {5123456789, 65000000000, "tcp.port == 80",
         "( frame.time_epoch >= 5.123456789 ) && ( frame.time_epoch <= 65.000000000 ) && (tcp.port == 80)"},
        {0, 5000000000, "", "( frame.time_epoch <= 5.000000000 )"},
        {7, 0, "", "( frame.time_epoch >= 0.000000007 )"},
        {0, 0, "udp", "(udp)"},
        {1000000000, 0, "udp", "( frame.time_epoch >= 1.000000000 ) && (udp)"},
        {0, 0, "", ""},
    };
    for (const Case& c : cases) {
        CaptureQuery query;
        query.setStartTs(c.start);
        query.setEndTs(c.end);
        query.setTsharkFilter(c.filter);
        EXPECT_EQ(query.tsharkDisplayFilter(), c.expected) << c.start << " " << c.end << " " << c.filter;
    }
}

// The match is exact: neither another case ("Admin") nor a longer word ("admins") may grant a
// known permission. Unknown is written as "N/A", which itself reads back as Unknown.
TEST(UserTest, PermissionTextsMapWholeAndCaseSensitive) {
    struct Case {
        std::string text;
        uint32_t code;
        std::string written;
    };
    const std::vector<Case> cases{
        {"admin", User::Admin, "admin"},  {"viewer", User::Viewer, "viewer"}, {"editor", User::Editor, "editor"},
        {"Admin", User::Unknown, "N/A"},  {"", User::Unknown, "N/A"},         {"admins", User::Unknown, "N/A"},
        {"N/A", User::Unknown, "N/A"},
    };
    for (const Case& c : cases) {
        User user(4, "ann", c.text, 0);
        EXPECT_EQ(user.permissions(), c.code) << c.text;
        EXPECT_EQ(user.permissionsText(), c.written) << c.text;
    }
    User user(4, "ann", "editor", 0);
    EXPECT_EQ(user.lastSeen(), 0u);
    user.setPermissions("viewer");
    EXPECT_EQ(user.permissions(), User::Viewer);
}

// Each false case spoils a single field of the first one, apart from the default record. A packet
// count of 0 and an end before the start both still count as valid.
TEST(CaptureRecordTest, ValidOnlyWithPathSourceIndexAndBothTimes) {
    struct Case {
        CaptureRecord record;
        bool valid;
    };
    const std::vector<Case> cases{
        {CaptureRecord("/c/a.pcapng", "eth0", "idx", 1, 1, 0), true},
        {CaptureRecord("/c/a.pcapng", "eth0", "idx", 9, 3, 5), true},  // end before start
        {CaptureRecord("/c/a.pcapng", "", "idx", 1, 1, 0), false},
        {CaptureRecord("/c/a.pcapng", "eth0", "", 1, 1, 0), false},
        {CaptureRecord("", "eth0", "idx", 1, 1, 0), false},
        {CaptureRecord("/c/a.pcapng", "eth0", "idx", 0, 1, 0), false},
        {CaptureRecord("/c/a.pcapng", "eth0", "idx", 1, 0, 0), false},
        {CaptureRecord(), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].record.isValid(), cases[i].valid) << "case " << i;
    }
}

TEST(CaptureRecordTest, ConstructorTakesThePathFirstAndKeepsEachField) {
    // The three texts share one type, as do the three numbers, so the compiler would not notice
    // swapped arguments. Distinct values make a swap show up here.
    const CaptureRecord record("/c/a.pcapng", "eth0", "idx", 10, 20, 30);
    EXPECT_EQ(record.filePath(), "/c/a.pcapng");
    EXPECT_EQ(record.source(), "eth0");
    EXPECT_EQ(record.esIndex(), "idx");
    EXPECT_EQ(record.startTs(), 10u);
    EXPECT_EQ(record.endTs(), 20u);
    EXPECT_EQ(record.nPackets(), 30u);
}

TEST(CaptureRecordTest, FileSizeIsTheFullSizeOfTheFile) {
    TempFolder folder;
    // 5 GiB is 5368709120, above the 32-bit limit of 4294967296; a size cut to 32 bits would come
    // back as 1073741824. The ull suffix keeps the shift itself from overflowing an int.
    const uint64_t fiveGiB = 5ull << 30;
    std::filesystem::path big = folder / "big.pcapng";
    // resize_file only changes an existing file, so an empty one is made first.
    writeWholeFile(big, "");
    std::filesystem::resize_file(big, fiveGiB);  // sparse: no blocks written
    writeWholeFile(folder / "small.pcap", "12345");

    // A missing file and an empty path both give size 0 instead of an exception.
    const std::vector<std::pair<std::string, uint64_t>> cases{
        {big.string(), fiveGiB},
        {folder / "small.pcap", 5},
        {folder / "missing.pcap", 0},
        {"", 0},
    };
    for (const auto& [path, size] : cases) {
        EXPECT_EQ(CaptureRecord(path, "eth0", "idx", 1, 1, 1).fileSize(), size) << path;
    }
}

}  // namespace
