// The capture files' bytes as real tools read them: pcapng blocks from the
// writer and frames from the builder, checked with tshark against the
// traffic model they come from.

#include "capture_tools.h"
#include "frame_builder.h"
#include "pcapng_writer.h"
#include "traffic_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace nerivo::emulator;
using nerivo::testing::lines;
using nerivo::testing::runTool;

namespace {

// None of the nine fraction digits is zero, so a timestamp cut to microseconds anywhere on the way
// shows up in the comparison.
constexpr uint64_t kStartNs = 1700000000123456789ull;
constexpr uint64_t kSecond = 1000000000ull;

// Gives each test a folder of its own and removes it afterwards. Process id and test name together
// keep parallel runs apart.
class CaptureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("nerivo-capture-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string& name, const pcapng::Bytes& bytes) {
        const std::string path = (folder_ / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a tool gets its path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path folder_;
};

// Stays in integers because a double can't hold nanoseconds at this size. The padding keeps
// leading zeros: 5 ns past a second ends in ".000000005".
std::string epochText(uint64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%09llu", static_cast<unsigned long long>(ns / kSecond),
                  static_cast<unsigned long long>(ns % kSecond));
    return text;
}

// Half a second at 2000 frames a second per port gives 2000 frames, less those with CRC errors,
// and tshark's rows are compared with them one by one.
TEST_F(CaptureFileTest, TsharkReadsEveryFrameAsTheModelDescribesIt) {
    const TrafficModel model(42, kStartNs, 2000);
    // A device clock three seconds behind the host, so an offset that is left out or applied with
    // the wrong sign fails the time check.
    const int64_t clockOffset = -3 * static_cast<int64_t>(kSecond);
    pcapng::Bytes file = pcapng::captureHeader();
    std::vector<SyntheticFrame> expected;
    model.forEachFrame(kStartNs, kStartNs + kSecond / 2, [&](const SyntheticFrame& frame) {
        // Frames with CRC errors never reach a file. Leaving them out of both lists keeps row i
        // and expected[i] the same frame.
        if (!frame.crcError) {
            appendCapturedFrame(file, frame, clockOffset);
            expected.push_back(frame);
        }
    });
    const std::string path = write("window.pcapng", file);

    auto result = runTool({"tshark", "-r", path, "-T", "fields", "-e", "frame.interface_id", "-e", "frame.len", "-e",
                           "frame.time_epoch", "-e", "ip.proto", "-e", "eth.type"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto rows = lines(result.out);
    // Has to be fatal, because the loop below uses the row number as an index into expected.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const SyntheticFrame& frame = expected[i];
        std::istringstream row(rows[i]);
        std::string interfaceId, length, time, protocol, etherType;
        row >> interfaceId >> length >> time >> protocol >> etherType;
        ASSERT_EQ(interfaceId, std::to_string(frame.port)) << "frame " << i;
        // The file holds frames without their FCS, while the model's length includes it: 1518 on
        // the wire reads as 1514.
        ASSERT_EQ(length, std::to_string(frame.length - kFrameCheckSequenceLength)) << "frame " << i;
        // The negative offset is converted to unsigned here, and the wrap-around of the sum yields
        // the earlier time.
        ASSERT_EQ(time, epochText(frame.timestampNs + clockOffset)) << "frame " << i;
        // IP protocol numbers: 6 is TCP, 17 is UDP.
        ASSERT_EQ(protocol, frame.tcp ? "6" : "17") << "frame " << i;
    }
}

// Runs two filters over one file: the first must match no frame, the second every frame. The
// second is needed because checksums that tshark didn't verify would slip through the first.
TEST_F(CaptureFileTest, FramesAreWellFormedWithValidChecksums) {
    const TrafficModel model(7, kStartNs, 2000);
    pcapng::Bytes file = pcapng::captureHeader();
    size_t frames = 0;
    model.forEachFrame(kStartNs, kStartNs + kSecond, [&](const SyntheticFrame& frame) {
        if (!frame.crcError) {
            appendCapturedFrame(file, frame, 0);
            ++frames;
        }
    });
    const std::string path = write("checked.pcapng", file);

    // Switches verification on explicitly, so the result doesn't depend on tshark's defaults or
    // the user's preferences.
    const std::vector<std::string> validate = {"-o", "ip.check_checksum:TRUE", "-o", "tcp.check_checksum:TRUE",
                                               "-o", "udp.check_checksum:TRUE"};
    std::vector<std::string> bad = {"tshark", "-r", path};
    bad.insert(bad.end(), validate.begin(), validate.end());
    // Status 0 stands for a bad checksum, status 1 in the second filter for a good one.
    bad.insert(bad.end(), {"-Y", "_ws.malformed || _ws.expert.severity >= error || ip.checksum.status == 0 || "
                                 "tcp.checksum.status == 0 || udp.checksum.status == 0"});
    auto refused = runTool(bad);
    ASSERT_EQ(refused.exitStatus, 0) << refused.err;
    EXPECT_EQ(refused.out, "");

    std::vector<std::string> good = {"tshark", "-r", path};
    good.insert(good.end(), validate.begin(), validate.end());
    good.insert(good.end(), {"-Y", "ip.checksum.status == 1 && (tcp.checksum.status == 1 || udp.checksum.status == 1)",
                             "-T", "fields", "-e", "frame.number"});
    auto verified = runTool(good);
    ASSERT_EQ(verified.exitStatus, 0) << verified.err;
    // One frame number is printed per match, so the line count equals the number of frames with
    // good checksums.
    EXPECT_EQ(lines(verified.out).size(), frames);
}

// Checks what the file says about itself: its format, the nanosecond resolution of its timestamps
// and one interface for each of the two ports.
TEST_F(CaptureFileTest, CapinfosSeesNanosecondEthernetCapture) {
    const TrafficModel model(9, kStartNs, 2000);
    pcapng::Bytes file = pcapng::captureHeader();
    model.forEachFrame(kStartNs, kStartNs + kSecond / 10, [&](const SyntheticFrame& frame) {
        if (!frame.crcError) {
            appendCapturedFrame(file, frame, 0);
        }
    });
    auto info = runTool({"capinfos", "-M", write("info.pcapng", file)});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("pcapng"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("nanoseconds"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Number of interfaces in file: 2"), std::string::npos) << info.out;
}

TEST(FrameBuilder, ShortAndOversizedFramesStayWithinTheirLength) {
    // Lengths the model may grow into: runts too short for IPv4, and frames
    // beyond any jumbo size; each is written to exactly its length.
    for (uint16_t length : {20, 45, 50, 57, 64, 1518, 9018, 30000}) {
        SyntheticFrame frame;
        frame.length = length;
        frame.tcp = true;
        // Sixteen guard bytes of 0xEE follow the room for the frame; a changed one reveals a write
        // beyond the captured length.
        std::vector<uint8_t> bytes(capturedLength(frame) + 16, 0xEE);
        buildFrame(frame, bytes.data());
        // Starts at the first guard byte, so the frame's own contents are not judged here.
        for (size_t i = capturedLength(frame); i < bytes.size(); ++i) {
            ASSERT_EQ(bytes[i], 0xEE) << "length " << length << " wrote past its end";
        }
    }
}

}  // namespace
