// Downloads cut from files that real programs wrote, compared with the
// source by tshark: same packets, nanosecond times, lengths and bytes.

#include "byte_fixtures.h"
#include "capture_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace capture_test;
using byte_fixtures::kAll;

namespace {

// Builds six frames in ascending time order, the same times and lengths on each call. Frame i is
// tagged tagBase + i, so files built in one test need bases at least six apart (0, 10 and 20, or 0
// and 100) to share no tag.
std::vector<Frame> sampleFrames(uint8_t tagBase) {
    // Chosen around the edges of a second: one nanosecond after it starts, one before it ends, a
    // short fraction, then a gap of 88 seconds.
    const char* times[] = {"1700000000.000000001", "1700000000.123456789", "1700000000.999999999",
                           "1700000001.5",         "1700000002.000001000", "1700000090.250000000"};
    // Paired with times by index; the loop counts times, so a time added there needs a length
    // here.
    const size_t lengths[] = {60, 1514, 34, 200, 9000, 61};
    std::vector<Frame> frames;
    for (size_t i = 0; i < std::size(times); ++i) {
        frames.push_back({times[i], ethernetFrame(lengths[i], static_cast<uint8_t>(tagBase + i))});
    }
    return frames;
}

TEST(DownloadHeader, IsTheFixedSectionAndTwoNanosecondInterfaces) {
    const uint8_t interfaceBlock[32] = {1, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0,
                                        9, 0, 1, 0, 9,  0, 0, 0, 0, 0, 0, 0, 32,   0,    0, 0};
    CaptureBytes expected = {0x0A, 0x0D, 0x0D, 0x0A, 28,   0,    0,    0,    0x4D, 0x3C, 0x2B, 0x1A, 1, 0,
                             0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 28,   0,    0, 0};
    // The same 32 bytes go in twice after the first 28, so the header must be exactly 92 bytes;
    // vector equality also fails on a missing or extra tail.
    expected.insert(expected.end(), std::begin(interfaceBlock), std::end(interfaceBlock));
    expected.insert(expected.end(), std::begin(interfaceBlock), std::end(interfaceBlock));
    EXPECT_EQ(FileFormatParser::outputHeader(), expected);
}

TEST(DownloadHeader, TsharkReadsPacketsOnBothInterfaces) {
    TempFolder folder;
    const std::string first = text2pcap(folder, "a.pcapng", sampleFrames(0));
    const std::string second = text2pcap(folder, "b.pcapng", sampleFrames(100));
    const std::string merged = folder / "merged.pcapng";
    // With "-I none" mergecap keeps one interface per input; its default could fold two alike
    // interfaces into one, and id 1 would never occur.
    runOrFail({"mergecap", "-I", "none", "-w", merged, first, second});

    const std::string out = writeBytes(folder / "out.pcapng", download({merged}, 0, kAll));
    const auto ids = runTool({"tshark", "-r", out, "-T", "fields", "-e", "frame.interface_id"});
    ASSERT_EQ(ids.exitStatus, 0) << ids.err;
    EXPECT_EQ(ids.out, runTool({"tshark", "-r", merged, "-T", "fields", "-e", "frame.interface_id"}).out);
    // Equality with the source would also hold if all packets sat on one interface, so both ids
    // must be seen.
    EXPECT_NE(ids.out.find("0\n"), std::string::npos);
    EXPECT_NE(ids.out.find("1\n"), std::string::npos);
    const auto info = runTool({"capinfos", "-M", out});
    EXPECT_NE(info.out.find("Number of interfaces in file: 2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("nanoseconds"), std::string::npos) << info.out;
}

TEST(ToolFiles, DownloadListsTheSamePacketsAsTheSource) {
    TempFolder folder;
    const std::string nanoPcapng = text2pcap(folder, "nano.pcapng", sampleFrames(0));
    const std::string microPcap = text2pcap(folder, "micro.pcap", sampleFrames(10), "pcap");
    const std::string nanoPcap = editcap(folder, "nano.pcap", nanoPcapng, "nsecpcap");
    // Written from a microsecond source, the interface has no resolution
    // option, which means microseconds.
    const std::string microPcapng = editcap(folder, "micro.pcapng", microPcap, "pcapng");
    // Three inputs give three interfaces, one more than the download header declares, and the
    // middle one counts in microseconds.
    const std::string threeInterfaces = folder / "three.pcapng";
    runOrFail({"mergecap", "-I", "none", "-w", threeInterfaces, nanoPcapng, microPcapng,
               text2pcap(folder, "other.pcapng", sampleFrames(20))});

    for (const std::string& source :
         {nanoPcapng, microPcap, nanoPcap, microPcapng, threeInterfaces, emulatorDump(folder)}) {
        const std::string out = writeBytes(source + ".out.pcapng", download({source}, 0, kAll));
        const auto expected = listing(source);
        // Two empty listings would compare as equal, so a source that yields no packets has to
        // fail here.
        EXPECT_GT(expected.size(), 0u) << source;
        expectSameListing(listing(out), expected, source);
    }
}

TEST(ToolFiles, WindowHoldsWhatTsharkSelectsBetweenTheBounds) {
    TempFolder folder;
    const std::string source = emulatorDump(folder);
    const auto times = runTool({"tshark", "-r", source, "-T", "fields", "-e", "frame.time_epoch"});
    const auto rows = nerivo::testing::lines(times.out);
    // Keeps both indexes below in range and the window wide: with the minimum of 21 rows it runs
    // from row 5 to row 15, leaving five rows out at each end.
    ASSERT_GT(rows.size(), 20u);
    const std::string from = rows[5];
    const std::string to = rows[rows.size() - 6];
    // Joins the seconds and the fraction as integers, since a double cannot hold an epoch time to
    // the nanosecond. The fraction must have nine digits: "1700000000.000000001" gives
    // 1700000000000000001, but ".5" would add 5 nanoseconds.
    auto nanoseconds = [](const std::string& text) {
        return std::stoull(text.substr(0, text.find('.'))) * 1000000000ull + std::stoull(text.substr(text.find('.') + 1));
    };

    // Both bounds are times of real packets and the filter includes them, so a download that drops
    // either end packet fails.
    const auto expected = listing(source, "frame.time_epoch >= " + from + " && frame.time_epoch <= " + to);
    // The budget of a download through tshark: many chunks, each cut
    // between two packets.
    const std::string out = writeBytes(folder / "out.pcapng", download({source}, nanoseconds(from), nanoseconds(to), 65536));
    expectSameListing(listing(out), expected, "window");
}

}  // namespace
