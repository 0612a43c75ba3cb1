// MAC and version texts of requests, group by group.

#include "requests/textwalks.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace {

// The 0xEE filling makes bytes that the walk did not write visible in the result.
std::vector<uint8_t> macBytes(const std::string& text) {
    uint8_t mac[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    macTextToBytes(text, mac, ':');
    return {mac, mac + 6};
}

// The last group goes to byte 5 and those before it fill up from byte 0, so "aa:bb" sets bytes 0
// and 5. Groups are hexadecimal, with or without 0x, and 1ff keeps ff. A trailing separator opens
// one more, empty group, which gives 0.
TEST(MacTextToBytes, WalksGroupsIntoBytes) {
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"00:1b:4e:00:00:5a", {0x00, 0x1b, 0x4e, 0x00, 0x00, 0x5a}},
        {"0:1a:2:3b:4:5c", {0x00, 0x1a, 0x02, 0x3b, 0x04, 0x5c}},
        {"00:1B:4E:00:00:5A", {0x00, 0x1b, 0x4e, 0x00, 0x00, 0x5a}},
        // Only byte 5 without separators; the others keep what they held.
        {"5c", {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x5c}},
        {"aa:bb", {0xaa, 0xEE, 0xEE, 0xEE, 0xEE, 0xbb}},
        // Groups without a leading number are 0; wide numbers keep their low byte.
        {"zz::1ff:0x10:g1:", {0x00, 0x00, 0xff, 0x10, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(macBytes(c.text), c.bytes) << c.text;
    }
}

TEST(MacTextToBytes, ASeventhGroupIsRefusedBeforeAnythingIsWritten) {
    // Two bytes more than a MAC address needs, so a write past the sixth would show up as well.
    uint8_t mac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    try {
        macTextToBytes("00:11:22:33:44:55:66", mac, ':');
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "JSON Parsing error: MAC address [00:11:22:33:44:55:66] has more than 6 parts");
    }
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The empty group after the last colon counts as the seventh.
    EXPECT_THROW(macTextToBytes("00:11:22:33:44:55:", mac, ':'), std::runtime_error);
}

// The same walk in decimal, with the last part going to byte 3. 300 keeps 300 - 256 = 44, "x"
// gives 0 and "3a" gives 3.
TEST(VersionTextToBytes, WalksPartsIntoTheFourBytes) {
    const struct {
        const char* text;
        std::array<uint8_t, 4> bytes;
    } cases[] = {
        {"1.2.3.4", {1, 2, 3, 4}}, {"2.0.11.5", {2, 0, 11, 5}}, {"7.9", {7, 9, 9, 9}},
        {"300", {9, 9, 9, 44}},    {"1.x.3a.", {1, 0, 3, 0}},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 4> version = {9, 9, 9, 9};
        versionTextToBytes(c.text, version);
        EXPECT_EQ(version, c.bytes) << c.text;
    }
    // "7.9" leaves [1] and [2] as they were.
    std::array<uint8_t, 4> fromSeven{};
    // In the table the 9 of "7.9" equals the filling; starting from zeros proves that it is
    // written to the last byte.
    versionTextToBytes("7.9", fromSeven);
    EXPECT_EQ(fromSeven, (std::array<uint8_t, 4>{7, 0, 0, 9}));
}

TEST(VersionTextToBytes, AFifthPartIsRefusedBeforeAnythingIsWritten) {
    std::array<uint8_t, 4> version = {9, 9, 9, 9};
    EXPECT_THROW(versionTextToBytes("1.2.3.4.5", version), std::runtime_error);
    // The nines must survive, so the parts have to be counted before the first one is stored.
    EXPECT_EQ(version, (std::array<uint8_t, 4>{9, 9, 9, 9}));
}

}  // namespace
