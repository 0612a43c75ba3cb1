// Memory capture against a real emulator: the size floor, the start
// sequence, and header plus pieces that make a capture file tshark reads.

#include "capture_tools.h"
#include "library_fixture.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

using namespace nerivo::detail;
using nerivo::testing::LibraryTest;
using nerivo::testing::lines;
using nerivo::testing::runTool;

namespace {

constexpr int32_t kMinimum = NERIVO_API_MEMORY_CAPTURE_MIN_SIZE;

class MemoryCaptureTest : public LibraryTest {};

TEST_F(MemoryCaptureTest, BuffersBelowTheFloorAreRefusedUnsent) {
    std::vector<uint8_t> buffer(kMinimum);
    for (auto read : {NerivoAPIMemoryCaptureGet, NerivoAPIMemoryCaptureGetHeader}) {
        int32_t size = kMinimum - 1;
        emulator().mark();
        EXPECT_EQ(read(1, buffer.data(), &size), NerivoAPIRet_TooSmall);
        EXPECT_EQ(size, kMinimum - 1);
        EXPECT_TRUE(emulator().requests().empty());
    }
    int32_t size = kMinimum;
    emulator().mark();
    EXPECT_EQ(NerivoAPIMemoryCaptureGetHeader(1, buffer.data(), &size), 0);
    const auto log = emulator().requests(code::MemoryCaptureHeader);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["capacity"], kMinimum);
    EXPECT_EQ(log[0]["input"], "");
}

TEST_F(MemoryCaptureTest, StartSendsModeThenStart) {
    const uint32_t noDiskDump = plugDevice({{"model", "0x4A"}});
    emulator().mark();
    EXPECT_EQ(NerivoAPIMemoryCaptureStart(1, 1), NerivoAPIRet_Unsupported);
    EXPECT_EQ(NerivoAPIMemoryCaptureStart(noDiskDump, 0), NerivoAPIRet_Unsupported);
    EXPECT_EQ(NerivoAPIMemoryCaptureStart(9, 0), NerivoAPIRet_NoDevice);
    EXPECT_TRUE(emulator().requests().empty());

    ASSERT_EQ(NerivoAPIMemoryCaptureStart(1, 0), 0);
    const auto log = emulator().requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["code"], code::MemoryCaptureMode);
    EXPECT_EQ(log[0]["input"], "00000000");
    EXPECT_EQ(log[1]["code"], code::MemoryCaptureStart);
    EXPECT_EQ(log[1]["input"], "");

    // A failing mode request is handed back as it is, before the start.
    emulator().control({{"cmd", "fault"}, {"id", 2}, {"code", code::MemoryCaptureMode}, {"kind", "fail"}});
    emulator().mark();
    EXPECT_EQ(NerivoAPIMemoryCaptureStart(2, 0), -2);
    EXPECT_EQ(emulator().requests().size(), 1u);
    EXPECT_EQ(NerivoAPIMemoryCaptureStop(1), 0);
}

TEST_F(MemoryCaptureTest, FailedReadGivesMinusOneAndTheTransportValue) {
    std::vector<uint8_t> buffer(kMinimum);
    int32_t size = kMinimum;
    // Not started: the device has nothing to hand out.
    EXPECT_EQ(NerivoAPIMemoryCaptureGet(1, buffer.data(), &size), NerivoAPIRet_Failure);
    EXPECT_EQ(size, -2);
    size = kMinimum;
    EXPECT_EQ(NerivoAPIMemoryCaptureGet(9, buffer.data(), &size), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIMemoryCaptureStop(9), NerivoAPIRet_NoDevice);
}

TEST_F(MemoryCaptureTest, HeaderAndPiecesFormACaptureFile) {
    ASSERT_EQ(NerivoAPIMemoryCaptureStart(1, 0), 0);
    std::vector<uint8_t> file;
    std::vector<uint8_t> buffer(kMinimum);
    int32_t size = kMinimum;
    ASSERT_EQ(NerivoAPIMemoryCaptureGetHeader(1, buffer.data(), &size), 0);
    ASSERT_GT(size, 0);
    file.insert(file.end(), buffer.begin(), buffer.begin() + size);

    // About 2 MB arrive in half a second: more than one buffer's worth, so
    // the pieces split the stream and must join without a gap.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int pieces = 0;
    for (int i = 0; i < 6; ++i) {
        size = kMinimum;
        ASSERT_EQ(NerivoAPIMemoryCaptureGet(1, buffer.data(), &size), 0);
        ASSERT_LE(size, kMinimum);
        pieces += size > 0 ? 1 : 0;
        file.insert(file.end(), buffer.begin(), buffer.begin() + size);
    }
    EXPECT_GE(pieces, 3);
    EXPECT_EQ(NerivoAPIMemoryCaptureStop(1), 0);

    const std::string path = emulator().folder() + "/memory.pcapng";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    auto result = runTool({"tshark", "-r", path, "-T", "fields", "-e", "frame.time_epoch", "-e", "ip.id", "-e",
                           "frame.interface_id"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto rows = lines(result.out);
    ASSERT_GT(rows.size(), 1000u);
    // Each port numbers its frames; a gap or a repeat would show here. The
    // model leaves out single frames with CRC errors (about one in 5000), so
    // a step of two is no gap.
    std::string previous;
    long lastId[2] = {-1, -1};
    int gaps = 0;
    for (const std::string& row : rows) {
        char time[32];
        unsigned id = 0;
        int port = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%31s %x %d", time, &id, &port), 3) << row;
        ASSERT_GT(std::string(time), previous);
        previous = time;
        const long next = (lastId[port] + 1) & 0xFFFF;
        const long afterASkippedFrame = (lastId[port] + 2) & 0xFFFF;
        if (lastId[port] >= 0 && static_cast<long>(id) != next && static_cast<long>(id) != afterASkippedFrame) {
            ++gaps;
        }
        lastId[port] = id;
    }
    EXPECT_EQ(gaps, 0);
}

}  // namespace
