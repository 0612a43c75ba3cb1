// Downloads without a filter: the reply's headers and file name, and the
// packets of the window file after file, as tshark reads them.

#include "download_fixture.h"

namespace corvane::testing {
namespace {

using capture_test::ethernetFrame;
using capture_test::expectSameListing;
using capture_test::listing;

std::vector<Frame> framesAt(const std::vector<std::string>& times, const std::vector<size_t>& lengths, uint8_t tag) {
    std::vector<Frame> frames;
    for (size_t i = 0; i < times.size(); ++i) {
        frames.push_back({times[i], ethernetFrame(lengths[i % lengths.size()], static_cast<uint8_t>(tag + i))});
    }
    return frames;
}

class DirectDownloadTest : public DownloadTest {};

TEST_F(DirectDownloadTest, HeadersNameTheWindowAndTheBodyIsItsPacketsFileAfterFile) {
    const std::string first = indexedFile(
        "first.pcapng", framesAt({"1500000000.000000000", "1500000010.250000000", "1500000020.999999999",
                                  "1500000030.000000000"},
                                 {60, 1514, 200}, 0));
    const std::string second = indexedFile(
        "second.pcapng", framesAt({"1500000040.000000001", "1500000059.999999999", "1500000060.000000000",
                                   "1500000060.000000001", "1500000070.000000000"},
                                  {90, 400}, 50));
    const uint64_t start = 1500000000000000000ull;
    const uint64_t end = 1500000060000000000ull;

    const HttpAnswer answer = download("from=" + dashboardTime(start) + "&to=" + dashboardTime(end));
    ASSERT_EQ(answer.status, 200) << answer.error << answer.body.substr(0, 300);
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.headers.at("content-type"), "application/x-pcapng");
    EXPECT_EQ(answer.headers.at("content-disposition"),
              "attachment; filename=capture_1500000000.000000000_1500000060.000000000.pcapng");
    EXPECT_EQ(answer.headers.count("content-length"), 0u);  // the size is not known up front
    const CaptureBytes header = FileFormatParser::outputHeader();
    ASSERT_GE(answer.body.size(), header.size());
    EXPECT_EQ(answer.body.substr(0, header.size()), std::string(header.begin(), header.end()));

    const auto downloaded = listing(saved(answer));
    // Both ends are inside: the packets at exactly start and end come along.
    EXPECT_EQ(downloaded.size(), 7u);
    expectSameListing(downloaded, windowListing({first, second}, start, end), "two files");

    // Through tshark, with a filter every packet passes, the same packets.
    const HttpAnswer filtered = download("from=" + dashboardTime(start) + "&to=" + dashboardTime(end) +
                                         "&var-Filters=DISPLAY_FILTER%7C%3D%7Ceth");
    ASSERT_EQ(filtered.status, 200) << filtered.error;
    expectSameListing(listing(saved(filtered, "filtered.pcapng")), downloaded, "two files through tshark");
}

TEST_F(DirectDownloadTest, AWindowInsideOneLongFileFindsItsPackets) {
    std::vector<std::string> times;
    for (int second = 0; second < 600; second += 7) {
        times.push_back(std::to_string(1600000000 + second) + ".123456789");
    }
    const std::string file = indexedFile("long.pcapng", framesAt(times, {60, 700, 1514}, 0));
    const uint64_t start = 1600000100000000000ull;
    const uint64_t end = 1600000200000000000ull;

    const HttpAnswer answer = download("from=" + dashboardTime(start) + "&to=" + dashboardTime(end));
    ASSERT_EQ(answer.status, 200) << answer.error;
    const auto downloaded = listing(saved(answer));
    EXPECT_EQ(downloaded.size(), 14u);
    expectSameListing(downloaded, windowListing({file}, start, end), "inside one file");
}

TEST_F(DirectDownloadTest, PacketsLargerThanTheDaemonsBlockArriveWhole) {
    const std::string file = indexedFile(
        "large.pcapng",
        framesAt({"1700000000.1", "1700000000.2", "1700000000.3", "1700000000.4", "1700000000.5"},
                 {60, 65535, 200000, 65535, 61}, 0));
    const HttpAnswer answer = download("from=1700000000000&to=1700000001000");
    ASSERT_EQ(answer.status, 200) << answer.error;
    EXPECT_EQ(answer.error, "");
    const auto downloaded = listing(saved(answer));
    EXPECT_EQ(downloaded.size(), 5u);
    expectSameListing(downloaded, listing(file), "large packets");
    // Split across the daemon's pieces, the stream is still the blocks the
    // reader cuts, byte for byte.
    const CaptureBytes cut = capture_test::download({file}, 1700000000000000000ull, 1700000001000000000ull);
    EXPECT_TRUE(answer.body == std::string(cut.begin(), cut.end()));
}

TEST_F(DirectDownloadTest, AWindowOfTheEmulatorsDiskDump) {
    TempFolder dumpFolder;
    const std::string dump = root() + "/dump.pcapng";
    std::filesystem::copy_file(capture_test::emulatorDump(dumpFolder), dump);
    const auto all = listing(dump);
    ASSERT_GT(all.size(), 20u);
    auto timeOf = [&](size_t packet) { return toNanoseconds(all[packet].substr(0, all[packet].find('\t'))); };
    index(dump, timeOf(0), timeOf(all.size() - 1));
    // Milliseconds around a middle stretch of the dump.
    const uint64_t start = timeOf(all.size() / 4) / 1000000 * 1000000;
    const uint64_t end = timeOf(all.size() * 3 / 4) / 1000000 * 1000000;

    const HttpAnswer answer = download("from=" + dashboardTime(start) + "&to=" + dashboardTime(end));
    ASSERT_EQ(answer.status, 200) << answer.error;
    const auto downloaded = listing(saved(answer));
    EXPECT_GT(downloaded.size(), 5u);
    expectSameListing(downloaded, windowListing({dump}, start, end), "disk dump");
}

}  // namespace
}  // namespace corvane::testing
