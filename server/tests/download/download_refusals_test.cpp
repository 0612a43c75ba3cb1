// What GET "/getCapture" answers instead of a capture, and what it leaves
// out of one: bad arguments, no files, too many bytes, files outside the
// capture folders, an empty window.

#include "download_fixture.h"

namespace corvane::testing {
namespace {

using capture_test::ethernetFrame;
using capture_test::listing;
using capture_test::runTool;

constexpr uint64_t kGibibyte = 1024ull * 1024 * 1024;
const std::string kTitle = "<h2>Error Extracting Capture File</h2>";

std::string html(const std::string& text) { return "<html><body>" + text + "</body></html>"; }

std::vector<Frame> twoFramesAt(uint64_t second, uint8_t tag) {
    return {{std::to_string(second) + ".000000000", ethernetFrame(60, tag)},
            {std::to_string(second + 10) + ".000000000", ethernetFrame(80, static_cast<uint8_t>(tag + 1))}};
}

std::string window(uint64_t fromSecond, uint64_t toSecond) {
    return "from=" + std::to_string(fromSecond * 1000) + "&to=" + std::to_string(toSecond * 1000);
}

class DownloadRefusalsTest : public DownloadTest {};

TEST_F(DownloadRefusalsTest, BadTimesAreRefusedBeforeAnyFileIsLookedAt) {
    struct Case {
        std::string query;
        long status;
        std::string body;  // exact, or the start of the page for a conversion error
        bool exact;
    } const cases[] = {
        {"from=1500000000000", 400, html("Error : Missing timestamp 'from' or 'to'"), true},
        {"to=1500000000000", 400, html("Error : Missing timestamp 'from' or 'to'"), true},
        {"from=1500000060000&to=1500000000000", 400, html("Error : Bad timestamps given"), true},
        {"from=now-3q&to=now", 400, html("Error : Bad timestamps given"), true},
        {"from=yesterday-1d&to=now", 400, html("Error : Bad timestamps given"), true},
        {"from=&to=now", 400, html("Error : Bad timestamps given"), true},
        // Not numbers of milliseconds.
        {"from=abc&to=now", 400, html("Error : Bad timestamps given"), true},
        {"from=1500000000000&to=1500000060000x", 400, html("Error : Bad timestamps given"), true},
        {"from=%201500000000000&to=now", 400, html("Error : Bad timestamps given"), true},
        {"from=%2B1500000000000&to=now", 400, html("Error : Bad timestamps given"), true},
        {"from=1500000000000.5&to=now", 400, html("Error : Bad timestamps given"), true},
        {"from=0x15c0000000&to=now", 400, html("Error : Bad timestamps given"), true},
        {"from=1500000000000&to=15000000600x0%2Fd", 400, html("Error : Bad timestamps given"), true},
        // Too short for epoch milliseconds: the conversion's own error.
        {"from=12&to=now", 500, "<html><body>", false},
    };
    for (const Case& given : cases) {
        const HttpAnswer answer = download(given.query);
        EXPECT_EQ(answer.status, given.status) << given.query;
        if (given.exact) {
            EXPECT_EQ(answer.body, given.body) << given.query;
        } else {
            EXPECT_EQ(answer.body.rfind(given.body, 0), 0u) << given.query << ": " << answer.body;
        }
        EXPECT_EQ(answer.headers.count("content-disposition"), 0u) << given.query;
    }
}

TEST_F(DownloadRefusalsTest, SelectionsThatGiveNoCaptureOrAPartOfOne) {
    // Each case has its own stretch of time, so the rows of one never reach
    // another's window.
    TempFolder outside;
    auto sized = [&](uint64_t second, uint64_t bytes) {
        const std::string path = indexedFile("sized-" + std::to_string(second) + ".pcapng", twoFramesAt(second, 0));
        // Sparse beyond the packets: the size counts, the zeros end the file.
        std::filesystem::resize_file(path, bytes);
    };
    sized(1100000000, 10 * kGibibyte);
    sized(1200000000, 10 * kGibibyte + 1);
    sized(1300000000, 20 * kGibibyte);
    sized(1300000005, 5 * kGibibyte + kGibibyte / 2);
    const std::string inside = indexedFile("inside.pcapng", twoFramesAt(1400000000, 10));
    const std::string stranger = capture_test::text2pcap(outside, "stranger.pcapng", twoFramesAt(1400000000, 20));
    index(stranger, 1400000000000000000ull, 1400000010000000000ull);
    // Named through links below the capture folder: left out as well.
    std::filesystem::create_symlink(outside.path(), root() + "/linked");
    std::filesystem::create_symlink(stranger, root() + "/stranger-link.pcapng");
    index(root() + "/linked/stranger.pcapng", 1400000000000000000ull, 1400000010000000000ull);
    index(root() + "/stranger-link.pcapng", 1400000000000000000ull, 1400000010000000000ull);
    indexedFile("quiet.pcapng", twoFramesAt(1450000000, 30));

    struct Case {
        std::string what;
        std::string query;
        std::string page;    // a part of the refusal page; "" for a capture
        size_t packets = 0;  // of a capture
    } const cases[] = {
        {"no file in the window", window(1000000000, 1000000060),
         "<p>Unable to find traffic data for the requested time range and filters in your capture machine</p>"},
        {"exactly 10 GiB", window(1100000000, 1100000060), "", 2},
        {"one byte more", window(1200000000, 1200000060),
         "<p>We are sorry, the total amount of data to process is too big (~10GB); Max size supported to filter and "
         "extract is 10 GB. Please try to stretch the time range in order to reduce the amount of data.</p>"},
        {"25 GiB in two files", window(1300000000, 1300000060), "too big (~25GB)"},
        {"files outside the capture folders or through links", window(1400000000, 1400000060), "", 2},
        {"files but no packet in the window", window(1450000002, 1450000008), "", 0},
    };
    for (const Case& given : cases) {
        const HttpAnswer answer = download(given.query);
        EXPECT_EQ(answer.status, 200) << given.what;
        if (!given.page.empty()) {
            EXPECT_NE(answer.body.find(kTitle), std::string::npos) << given.what << ": " << answer.body;
            EXPECT_NE(answer.body.find(given.page), std::string::npos) << given.what << ": " << answer.body;
            EXPECT_EQ(answer.headers.count("content-disposition"), 0u) << given.what;
            continue;
        }
        EXPECT_EQ(answer.error, "") << given.what;
        EXPECT_EQ(answer.headers.count("content-disposition"), 1u) << given.what;
        const std::string file = saved(answer);
        const auto info = runTool({"capinfos", "-c", "-M", file});
        EXPECT_EQ(info.exitStatus, 0) << given.what << ": " << info.err;
        EXPECT_NE(info.out.find("Number of packets:   " + std::to_string(given.packets) + "\n"), std::string::npos)
            << given.what << ": " << info.out;
        if (given.packets == 0) {
            EXPECT_EQ(answer.body.size(), FileFormatParser::outputHeader().size()) << given.what;
        }
    }
    // The stranger's packets (tags 20 and 21) stayed out; the inside ones came.
    const auto downloaded = listing(saved(download(window(1400000000, 1400000060))));
    capture_test::expectSameListing(downloaded, listing(inside), "outside file left out");
}

TEST_F(DownloadRefusalsTest, CaptureFolderSwappedForALinkAfterTheStartIsNeverFollowed) {
    TempFolder outside;
    const std::string inside = indexedFile("same.pcapng", twoFramesAt(1500000000, 40));
    capture_test::text2pcap(outside, "same.pcapng", twoFramesAt(1500000000, 50));
    // Whoever may write beside the capture folder moves it away and puts a
    // link to the outside in its place.
    const std::string moved = root() + ".moved";
    std::filesystem::rename(root(), moved);
    std::filesystem::create_symlink(outside.path(), root());

    const HttpAnswer answer = download(window(1500000000, 1500000060));
    ASSERT_EQ(answer.status, 200) << answer.body;
    // The folder held since the start answers: its packets (tags 40 and 41),
    // never the outside's.
    capture_test::expectSameListing(listing(saved(answer)), listing(moved + "/same.pcapng"), "held folder");
}

}  // namespace
}  // namespace corvane::testing
