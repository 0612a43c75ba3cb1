// Firmware images and the update worker: the image checks on their own, and
// whole updates against a real emulator that programs what it receives.

#include "crc32.h"
#include "firmware_image.h"
#include "library_fixture.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace nerivo::detail;
using nerivo::testing::u16;
using nerivo::testing::eventually;
using nerivo::testing::hex;
using nerivo::testing::LibraryTest;

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 7 * i modulo 256, which repeats only every 256 bytes. As 508 is no multiple of
// 256, neighbouring chunks differ: with seed 3 the first starts at 0x03 and the second at 0xE7, so
// swapped or shifted chunks are noticed.
Bytes pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// Overwrites four bytes in place and does not grow the vector, so offset + 4 must lie within it.
// 1017, or 0x3F9, is stored as f9 03 00 00.
void putLE(Bytes& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// An image as the vendor ships it: the tag's characters last-first, the
// CRC-32 of everything after the header, the part lengths.
Bytes makeImage(const char tag[4], const Bytes& partA, const Bytes& partB) {
    // The header has four words of 4 bytes: tag at 0, CRC at 4, length of part A at 8, length of
    // part B at 12.
    Bytes image(16);
    for (int i = 0; i < 4; ++i) {
        // Stored backwards, the tag reads as one little-endian word with its first character on
        // top: "VX8+" lies in the file as 2B 38 58 56 and reads as 0x5658382B.
        image[i] = static_cast<uint8_t>(tag[3 - i]);
    }
    image.insert(image.end(), partA.begin(), partA.end());
    image.insert(image.end(), partB.begin(), partB.end());
    // Has to follow both inserts, since it covers the whole body. Tag and lengths are outside the
    // CRC, so tests can alter them and still have an image whose CRC is right.
    putLE(image, 4, crc32(image.data() + 16, image.size() - 16));
    putLE(image, 8, static_cast<uint32_t>(partA.size()));
    putLE(image, 12, static_cast<uint32_t>(partB.size()));
    return image;
}

// 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9. An empty input gives 0
// even with a null pointer, and that is also the CRC a header-only image carries.
TEST(FirmwareImage, Crc32IsTheStandardOne) {
    const char* digits = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
    const auto table = buildCrc32Table();
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

TEST(FirmwareImage, TagPerDeviceType) {
    const std::pair<NerivoAPIDeviceType, const char*> tags[] = {
        {3, "VX8F"}, {4, "VX8T"}, {5, "VX8+"}, {8, "VX8+"}, {9, "VX8+"}, {10, "VX8+"},
        {6, "VX85"}, {7, "VX85"}, {11, "VX10"}, {12, "VXX+"}, {13, "VM00"},
    };
    for (auto [type, tag] : tags) {
        // Packs the first character into the top byte, so "VX8F" becomes 0x56583846, the same word
        // a little-endian read of the image header gives.
        const uint32_t word = static_cast<uint32_t>(tag[0]) << 24 | static_cast<uint32_t>(tag[1]) << 16 |
                              static_cast<uint32_t>(tag[2]) << 8 | static_cast<uint32_t>(tag[3]);
        EXPECT_EQ(firmwareTagForType(type), word) << type;
    }
    // For these types there is no tag at all, which is different from a tag that does not match:
    // an image for type 14 is accepted whatever its tag says.
    for (NerivoAPIDeviceType type : {0, 1, 2, 14}) {
        EXPECT_FALSE(firmwareTagForType(type)) << type;
    }
}

// Each bad image is the good one with a single property spoiled, so a refusal can be traced to one
// check. The good image has 166 bytes: 16 of header, 100 of part A and 50 of part B.
TEST(FirmwareImage, ChecksInOrder) {
    const Bytes good = makeImage("VX8+", pattern(100, 1), pattern(50, 2));
    Bytes badTag = good;
    // Turns the last tag character from '+' into '*'. The CRC does not cover the header and stays
    // right.
    badTag[0] ^= 1;
    Bytes badCrc = good;
    badCrc[40] ^= 1;
    Bytes badLengths = good;
    // 100 + 51 is 151, one more than the 150 bytes of the body.
    putLE(badLengths, 12, 51);
    Bytes wrapping = good;  // A + B = body size only in 32-bit arithmetic
    // 0xFFFFFFFF + 151 is 2^32 + 150. Cut to 32 bits that is 150, exactly the body size, so the
    // sum has to be formed in a wider type for this image to be refused.
    putLE(wrapping, 8, 0xFFFFFFFFu);
    putLE(wrapping, 12, 151);
    struct Case {
        const char* what;
        Bytes image;
        NerivoAPIDeviceType type;
        bool accepted;
    };
    const Case cases[] = {
        {"good", good, 5, true},
        {"another family", good, 12, false},
        {"type 14 takes any tag", badTag, 14, true},
        {"wrong tag", badTag, 5, false},
        {"bad CRC", badCrc, 5, false},
        {"lengths do not add up", badLengths, 5, false},
        {"lengths that wrap", wrapping, 5, false},
        {"ten bytes", Bytes(good.begin(), good.begin() + 10), 5, false},
        {"header only", makeImage("VX8+", {}, {}), 5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkFirmwareImage(c.image, c.type).has_value(), c.accepted) << c.what;
    }
    // Part A starts right after the header and part B right after part A, at 16 + 100 = 116.
    const auto parts = checkFirmwareImage(good, 5);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->offsetA, 16u);
    EXPECT_EQ(parts->lengthA, 100u);
    EXPECT_EQ(parts->offsetB, 116u);
    EXPECT_EQ(parts->lengthB, 50u);
}


// Runs whole updates on device 1. Start only launches the work, so tests wait with finish() or
// progress(), and they steer the emulator by holding its answer to a progress request and letting
// it go again. What was sent is read from the emulator's log, counted from the last mark().
class FirmwareUpdateTest : public LibraryTest {
protected:
    // With this option the first progress poll already finds a part programmed. That keeps the
    // tests quick and the number of polls predictable.
    std::vector<std::string> emulatorArguments() const override { return {"--fast-firmware"}; }

    // Returns the path in UTF-16, as Start takes it. The stream is a temporary and closes at the
    // end of its statement, so the file is complete before an update can open it.
    std::u16string writeImage(const std::string& name, const Bytes& image) {
        const std::string path = emulator().folder() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
        return u16(path);
    }

    // Waits for the update to end; its status and last progress.
    std::pair<int32_t, int32_t> finish(uint32_t id = 1) {
        int32_t progress = -1;
        int32_t status = NerivoAPIRet_TryAgain;
        // TryAgain means that the update still runs. If the 30 seconds pass first, the status
        // stays TryAgain and the caller's comparison fails instead of the test hanging.
        eventually([&] { return (status = NerivoAPIFirmwareUpdateGetProgress(id, &progress)) != NerivoAPIRet_TryAgain; },
                   std::chrono::seconds(30));
        return {status, progress};
    }

    // Drops the status on purpose, for use in wait conditions where only the number counts. A
    // result of -1 means that the call did not fill in a value.
    int32_t progress() {
        int32_t value = -1;
        NerivoAPIFirmwareUpdateGetProgress(1, &value);
        return value;
    }

    // Holds the device at p percent: each poll gets this one byte until releaseProgress() hands
    // the answer back to the emulated device.
    void answerProgress(uint32_t code, int p) {
        emulator().control({{"cmd", "set_reply"}, {"id", 1}, {"code", code}, {"hex", hex({static_cast<uint8_t>(p)})}});
    }
    void releaseProgress(uint32_t code) { emulator().control({{"cmd", "clear_reply"}, {"id", 1}, {"code", code}}); }

    size_t polls(uint32_t code) { return emulator().requests(code).size(); }

    // Picks the update's own requests out of the log by their code range, from the size of part A
    // to the progress of part B, so other library traffic cannot disturb the comparisons.
    nlohmann::json firmwareRequests() {
        nlohmann::json selected = nlohmann::json::array();
        for (const auto& entry : emulator().requests()) {
            const uint32_t c = entry["code"].get<uint32_t>();
            if (c >= code::FirmwareSizeA && c <= code::FirmwareProgressB) {
                selected.push_back(entry);
            }
        }
        return selected;
    }
};

TEST_F(FirmwareUpdateTest, ProgressBeforeAnyStart) {
    int32_t progress = -1;
    EXPECT_EQ(NerivoAPIFirmwareUpdateGetProgress(1, &progress), NerivoAPIRet_NotStarted);
    // The value is filled in even though no update was started; it was -1 before the call.
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(NerivoAPIFirmwareUpdateGetProgress(9, &progress), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIFirmwareUpdateStart(9, u"/x"), NerivoAPIRet_NoDevice);
}

// The sizes are chosen around the chunk size of 508 bytes: 1017 is two full chunks and a single
// byte, 600 is one full chunk and 92 bytes. Part A is sent, committed and polled to its end before
// the size of part B goes out.
TEST_F(FirmwareUpdateTest, FlashUploadsBothPartsInChunksAndFinishes) {
    const Bytes partA = pattern(1017, 3);
    const Bytes partB = pattern(600, 9);
    const std::u16string path = writeImage("image.bin", makeImage("VX8+", partA, partB));
    const uint32_t softwareBefore = emulator().control({{"cmd", "get"}, {"id", 1}})["device"]["versions"][1];
    emulator().mark();
    ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, path.c_str()), 0);
    EXPECT_EQ(finish(), std::make_pair(0, 100));

    const auto log = firmwareRequests();
    auto bytes = [](const Bytes& b, size_t from, size_t count) {
        return hex(Bytes(b.begin() + from, b.begin() + from + count));
    };
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {code::FirmwareSizeA, "f9030000"},
        {code::FirmwareChunkA, bytes(partA, 0, 508)},
        {code::FirmwareChunkA, bytes(partA, 508, 508)},
        {code::FirmwareChunkA, bytes(partA, 1016, 1)},
        {code::FirmwareCommitA, ""},
        {code::FirmwareProgressA, ""},
        {code::FirmwareSizeB, "58020000"},
        {code::FirmwareChunkB, bytes(partB, 0, 508)},
        {code::FirmwareChunkB, bytes(partB, 508, 92)},
        {code::FirmwareCommitB, ""},
        {code::FirmwareProgressB, ""},
    };
    ASSERT_EQ(log.size(), expected.size()) << log.dump();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log[i]["code"], expected[i].first) << "request " << i;
        EXPECT_EQ(log[i]["input"], expected[i].second) << "request " << i;
        EXPECT_EQ(log[i]["id"], 1);
        EXPECT_EQ(log[i]["failed"], false) << "request " << i;
    }
    // Entry 5 is the poll for part A, which offers the driver room for a single byte, the
    // percentage.
    EXPECT_EQ(log[5]["capacity"], 1);

    const uint32_t softwareAfter = emulator().control({{"cmd", "get"}, {"id", 1}})["device"]["versions"][1];
    EXPECT_EQ(softwareAfter, softwareBefore + 1) << "the device reports its new firmware";

    // The state stays for any device that asks, until the next start.
    int32_t progress = -1;
    EXPECT_EQ(NerivoAPIFirmwareUpdateGetProgress(2, &progress), 0);
    EXPECT_EQ(progress, 100);
}

// Start returns 0 even for a file that does not exist. The file is opened and checked by the
// worker, so the verdict arrives through the progress call, and it has to come before the first
// request to the device.
TEST_F(FirmwareUpdateTest, RefusedImagesSendNothing) {
    const Bytes good = makeImage("VX8+", pattern(40, 1), pattern(40, 2));
    Bytes badCrc = good;
    badCrc[20] ^= 0xFF;
    Bytes badLengths = good;
    // Length A claims 41 bytes while both parts have 40, so the lengths add up to 81 against a
    // body of 80.
    putLE(badLengths, 8, 41);
    std::filesystem::create_directory(emulator().folder() + "/folder.bin");
    struct Case {
        const char* what;
        std::u16string path;
        int32_t status;
    };
    // Two kinds of refusal are kept apart: a path that yields no readable file ends as
    // CannotOpenFile, and a file whose content fails a check as InvalidFirmware. A lone 0xD800 is
    // half a surrogate pair, so that path has no valid conversion.
    const Case cases[] = {
        {"wrong tag", writeImage("tag.bin", makeImage("VX10", pattern(40, 1), {})), NerivoAPIRet_InvalidFirmware},
        {"bad CRC", writeImage("crc.bin", badCrc), NerivoAPIRet_InvalidFirmware},
        {"bad lengths", writeImage("lengths.bin", badLengths), NerivoAPIRet_InvalidFirmware},
        {"ten bytes", writeImage("short.bin", Bytes(good.begin(), good.begin() + 10)), NerivoAPIRet_InvalidFirmware},
        {"missing file", u16(emulator().folder() + "/none.bin"), NerivoAPIRet_CannotOpenFile},
        {"a folder", u16(emulator().folder() + "/folder.bin"), NerivoAPIRet_CannotOpenFile},
        {"empty path", u"", NerivoAPIRet_CannotOpenFile},
        {"unpaired surrogate", u"/tmp/\xD800.bin", NerivoAPIRet_CannotOpenFile},
    };
    for (const Case& c : cases) {
        emulator().mark();
        ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, c.path.c_str()), 0) << c.what;
        EXPECT_EQ(finish().first, c.status) << c.what;
        EXPECT_TRUE(firmwareRequests().empty()) << c.what;
    }
}

TEST_F(FirmwareUpdateTest, DeviceWithoutFamilyTagTakesAnyImage) {
    const uint32_t kv6 = plugDevice({{"model", "0x15"}});  // type 14
    ASSERT_EQ(NerivoAPIFirmwareUpdateStart(kv6, writeImage("any.bin", makeImage("ABCD", pattern(10, 1), {})).c_str()),
              0);
    EXPECT_EQ(finish(kv6).first, 0);
}

// One update at a time holds for the whole library, not per device: the second start names device
// 2 and is still refused, at once and without waiting.
TEST_F(FirmwareUpdateTest, SecondStartWhileOneRunsIsRefused) {
    const std::u16string path = writeImage("image.bin", makeImage("VX8+", pattern(2000, 1), {}));
    // 2000 bytes make four chunks, 3 * 508 + 476. Delaying each by 300 ms keeps the first update
    // running for over a second, long enough for the calls below to meet it.
    emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", code::FirmwareChunkA}, {"kind", "delay"},
                        {"delay_ms", 300}, {"count", 4}});
    emulator().mark();
    ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, path.c_str()), 0);
    EXPECT_EQ(NerivoAPIFirmwareUpdateStart(2, path.c_str()), NerivoAPIRet_NotReady);
    int32_t progress = -1;
    EXPECT_EQ(NerivoAPIFirmwareUpdateGetProgress(1, &progress), NerivoAPIRet_TryAgain);
    EXPECT_EQ(finish(), std::make_pair(0, 100));
    for (const auto& entry : firmwareRequests()) {
        EXPECT_EQ(entry["id"], 1) << "the refused start sent nothing";
    }
}

// The progress freezes at the last value reached. Up to the upload of part A that is 0; once part
// A is finished it is 25, and uploading part B does not raise it before the commit. Each pass also
// shows that a failed update does not block the next start.
TEST_F(FirmwareUpdateTest, FailedUploadEndsWithFailureAndKeepsProgress) {
    const std::u16string path = writeImage("image.bin", makeImage("VX8+", pattern(1200, 1), pattern(1200, 2)));
    struct Case {
        const char* what;
        uint32_t failing;
        int32_t progress;
    };
    const Case cases[] = {
        {"a chunk of part A", code::FirmwareChunkA, 0},
        {"size of part A", code::FirmwareSizeA, 0},
        {"commit of part B", code::FirmwareCommitB, 25},
    };
    for (const Case& c : cases) {
        emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", c.failing}, {"kind", "fail"}});
        emulator().mark();
        ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, path.c_str()), 0) << c.what;
        EXPECT_EQ(finish(), std::make_pair(int32_t{NerivoAPIRet_Failure}, c.progress)) << c.what;
        const auto log = firmwareRequests();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back()["code"], c.failing) << "nothing is sent after the failure: " << c.what;
        // A fault left behind could stop the next case early: the size of part A is sent before
        // the commit of part B.
        emulator().control({{"cmd", "clear_faults"}});
    }
}

// An answer p moves the progress to 10 + 15 * p / 100 for part A and to 50 + 50 * p / 100 for part
// B, in integers. So 98 gives 24 for part A, and 40 gives 70 for part B.
TEST_F(FirmwareUpdateTest, ProgressFollowsTheDeviceProgramming) {
    const std::u16string path = writeImage("image.bin", makeImage("VX8+", pattern(700, 1), pattern(700, 2)));
    answerProgress(code::FirmwareProgressA, 98);
    // Set before the start, so that part B is already held when part A is let go. Otherwise its
    // first poll would find it done and the 70 would not be seen.
    answerProgress(code::FirmwareProgressB, 40);
    emulator().mark();
    ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return progress() == 24; })) << progress();  // 10 + 15 * 98 / 100

    answerProgress(code::FirmwareProgressA, 99);
    ASSERT_TRUE(eventually([&] { return polls(code::FirmwareProgressA) >= 3; }));
    EXPECT_EQ(progress(), 24) << "99 leaves the progress as it is";

    releaseProgress(code::FirmwareProgressA);  // the device answers 255: done
    ASSERT_TRUE(eventually([&] { return progress() == 70; })) << progress();  // 50 + 50 * 40 / 100
    int32_t value = 0;
    EXPECT_EQ(NerivoAPIFirmwareUpdateGetProgress(1, &value), NerivoAPIRet_TryAgain);

    releaseProgress(code::FirmwareProgressB);
    EXPECT_EQ(finish(), std::make_pair(0, 100));
}

// A device that goes away while it programs a part, or comes back having
// forgotten it, is not flashed: the update fails at the poll that finds
// this out, its progress as the last good poll left it, and sends nothing
// more.
TEST_F(FirmwareUpdateTest, ProgrammingThatTheDeviceDoesNotFinishFails) {
    const std::u16string partAOnly = writeImage("a.bin", makeImage("VX8+", pattern(700, 1), {}));
    const std::u16string bothParts = writeImage("ab.bin", makeImage("VX8+", pattern(700, 1), pattern(700, 2)));
    const nlohmann::json unplug = {{"cmd", "remove"}, {"id", 1}};
    const nlohmann::json plugBack = {{"cmd", "add"}, {"id", 1}};
    const nlohmann::json answerNothing = {
        {"cmd", "fault"}, {"id", 1}, {"code", code::FirmwareProgressA}, {"kind", "empty"}};
    // The expected progress follows from the held answer of 40: 10 + 15 * 40 / 100 = 16 in part A,
    // 50 + 50 * 40 / 100 = 70 in part B.
    struct Case {
        const char* what;
        const std::u16string& image;
        uint32_t programming;  // the progress request the device is held at
        // Commands given once the device is known to be programming; the last one also decides how
        // the case is cleaned up.
        std::vector<nlohmann::json> meanwhile;
        int32_t progress;
    };
    const Case cases[] = {
        {"unplugged while part A is programmed", partAOnly, code::FirmwareProgressA, {unplug}, 16},
        {"unplugged while part B is programmed", bothParts, code::FirmwareProgressB, {unplug}, 70},
        {"unplugged and plugged back between two polls", partAOnly, code::FirmwareProgressA, {unplug, plugBack},
         16},
        {"a poll answered with nothing", partAOnly, code::FirmwareProgressA, {answerNothing}, 16},
    };
    for (const Case& c : cases) {
        answerProgress(c.programming, 40);  // 40 % done, for as long as the device is there
        emulator().mark();
        ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, c.image.c_str()), 0) << c.what;
        // Waits for a poll and for its effect on the progress. Acting earlier could hit the upload
        // instead of the programming, and the frozen progress would differ.
        ASSERT_TRUE(eventually([&] { return polls(c.programming) >= 1 && progress() == c.progress; }))
            << c.what << ": " << progress();
        for (const nlohmann::json& command : c.meanwhile) {
            emulator().control(command);
        }
        // Device 1 may be away: the update state answers any device.
        EXPECT_EQ(finish(2), std::make_pair(int32_t{NerivoAPIRet_Failure}, c.progress)) << c.what;
        const auto log = firmwareRequests();
        ASSERT_FALSE(log.empty()) << c.what;
        EXPECT_EQ(log.back()["code"], c.programming) << "nothing is sent after the failed poll: " << c.what;
        // A good poll returns exactly one byte, so the last one logged must have returned
        // something else.
        EXPECT_NE(log.back()["returned"], 1) << c.what;

        emulator().control({{"cmd", "clear_faults"}});
        // After a bare unplug the device has to be added again. In the other cases it is present
        // and only the held answer has to be taken off.
        if (c.meanwhile.back() == unplug) {
            emulator().control(plugBack);
        } else {
            releaseProgress(c.programming);
        }
        // The next pass starts an update on device 1, and Start answers NoDevice for an id the
        // library does not know.
        ASSERT_TRUE(eventually([&] { return isListed(1); })) << c.what;
    }
}

// An empty part is skipped altogether: no size, no commit and no poll for part A. Progress runs in
// part B's range from the beginning, 50 for an answer of 0 and 50 + 50 * 98 / 100 = 99 for 98.
TEST_F(FirmwareUpdateTest, ImageWithoutPartAStartsAtPartB) {
    const std::u16string path = writeImage("image.bin", makeImage("VX8+", {}, pattern(300, 2)));
    answerProgress(code::FirmwareProgressB, 0);
    emulator().mark();
    ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return progress() == 50; })) << progress();
    answerProgress(code::FirmwareProgressB, 98);
    ASSERT_TRUE(eventually([&] { return progress() == 99; })) << progress();
    releaseProgress(code::FirmwareProgressB);
    EXPECT_EQ(finish(), std::make_pair(0, 100));
    // A set, because the number of polls depends on timing; only which requests occur is fixed.
    std::set<uint32_t> codes;
    for (const auto& entry : firmwareRequests()) {
        codes.insert(entry["code"].get<uint32_t>());
    }
    EXPECT_EQ(codes, (std::set<uint32_t>{code::FirmwareSizeB, code::FirmwareChunkB, code::FirmwareCommitB,
                                         code::FirmwareProgressB}));
}

TEST_F(FirmwareUpdateTest, LibraryStopsWhileAnUpdateRuns) {
    // Neither a slow upload nor a device that never ends its programming
    // holds the stop up; the update ends as failed.
    const std::u16string path = writeImage("image.bin", makeImage("VX8+", pattern(5000, 1), {}));
    struct Case {
        const char* what;
        nlohmann::json slowDown;
        int32_t progress;
    };
    // 5000 bytes make ten chunks, so at 200 ms each the upload needs about two seconds, more than
    // the 1.5 allowed for the stop below. In the second case the device answers 0x78, or 120,
    // which neither ends the programming nor moves the progress from the 5 it has after the
    // upload.
    const Case cases[] = {
        {"while uploading",
         {{"cmd", "fault"}, {"id", 1}, {"code", code::FirmwareChunkA}, {"kind", "delay"}, {"delay_ms", 200},
          {"count", -1}},
         0},
        {"while polling", {{"cmd", "set_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}, {"hex", "78"}}, 5},
    };
    for (const Case& c : cases) {
        emulator().control(c.slowDown);
        ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, path.c_str()), 0) << c.what;
        ASSERT_TRUE(eventually([&] { return emulator().requests(code::FirmwareSizeA).size() == 1 && progress() == c.progress; }))
            << c.what;
        // Makes sure that the worker really is in the phase under test, with a chunk or a poll in
        // the log, before the library is stopped.
        ASSERT_TRUE(eventually([&] { return !emulator().requests(c.progress == 0 ? code::FirmwareChunkA : code::FirmwareProgressA).empty(); }))
            << c.what;
        const auto stopping = std::chrono::steady_clock::now();
        EXPECT_EQ(NerivoAPIUninitialize(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(1500)) << c.what;
        // From here the log holds only what arrives after the stop.
        emulator().mark();

        // Both are lifted whichever case ran, and before the library starts again, so the next
        // pass meets a device that behaves normally.
        emulator().control({{"cmd", "clear_faults"}});
        emulator().control({{"cmd", "clear_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}});
        ASSERT_EQ(NerivoAPIInitialize(), 0);
        ASSERT_TRUE(eventually([&] { return isListed(1); }));
        int32_t value = -1;
        // The outcome outlives the library's stop and restart: the interrupted update still
        // reports its failure and the progress it had reached.
        EXPECT_EQ(NerivoAPIFirmwareUpdateGetProgress(1, &value), NerivoAPIRet_Failure) << c.what;
        EXPECT_EQ(value, c.progress) << c.what;
        // The emulator logs a delayed chunk when its delay ends; nothing
        // else may follow the stop.
        EXPECT_LE(firmwareRequests().size(), 1u) << "nothing sent after the stop: " << c.what;
        emulator().mark();
    }
}

// The whole file is 64 MiB + 1 byte, the smallest size over the limit. Tag, CRC and lengths are
// all right, so only the size can be the cause of the refusal, which counts as InvalidFirmware.
TEST_F(FirmwareUpdateTest, AnImageOver64MiBIsRefusedUnread) {
    // A good image in every other respect: all zeros in part B.
    const Bytes partB((64u << 20) + 1 - 16, 0);
    Bytes image = makeImage("VX8+", {}, {});  // the header alone
    // Filled in by hand, as makeImage would compute the CRC of the empty body. The lengths are not
    // covered by it, so the order of these two writes does not matter.
    putLE(image, 4, crc32(partB.data(), partB.size()));
    putLE(image, 12, static_cast<uint32_t>(partB.size()));
    const std::u16string path = writeImage("huge.bin", image);
    // Only the 16 header bytes were written; growing the file adds zeros, the very content the CRC
    // was computed for. Narrowing the path character by character works for plain ASCII.
    std::filesystem::resize_file(std::string(path.begin(), path.end()), 16 + partB.size());  // sparse zeros
    emulator().mark();
    ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, path.c_str()), 0);
    EXPECT_EQ(finish().first, NerivoAPIRet_InvalidFirmware);
    EXPECT_TRUE(firmwareRequests().empty());
}

// Leaves out the fast option, so the emulated device needs several polls per part and the values
// in between can be observed.
class RealisticFirmwareTest : public FirmwareUpdateTest {
protected:
    std::vector<std::string> emulatorArguments() const override { return {}; }
};

TEST_F(RealisticFirmwareTest, ProgrammingTakesStepsBeforeItEnds) {
    const std::u16string path = writeImage("image.bin", makeImage("VX8+", pattern(5000, 1), pattern(5000, 2)));
    ASSERT_EQ(NerivoAPIFirmwareUpdateStart(1, path.c_str()), 0);
    std::set<int32_t> seen;
    int32_t status = NerivoAPIRet_TryAgain;
    // Samples every 50 ms until the update ends. The value is recorded before the status is
    // tested, so the final one is included.
    while (status == NerivoAPIRet_TryAgain) {
        int32_t value = 0;
        status = NerivoAPIFirmwareUpdateGetProgress(1, &value);
        seen.insert(value);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 0);
    // Both bounds are exclusive, so the end points of a range do not count: only a poll answered
    // with a real percentage in the middle of programming puts a value between 10 and 25, or
    // between 50 and 100.
    auto seenBetween = [&](int32_t low, int32_t high) {
        return std::any_of(seen.begin(), seen.end(), [&](int32_t p) { return p > low && p < high; });
    };
    EXPECT_TRUE(seenBetween(10, 25)) << "part A in steps";
    EXPECT_TRUE(seenBetween(50, 100)) << "part B in steps";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

}  // namespace
