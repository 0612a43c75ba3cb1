// Result codes, capability masks, versions, MAC address, USB speed and the
// hardware firmware names.

#include "library_fixture.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <cstring>

using nerivo::testing::LibraryTest;
namespace code = nerivo::detail::code;

namespace {

// Checks what the library reports about a device's identity against values the test itself chose.
// The mask table needs no device; the other tests run on the fixture's emulator, where they plug
// devices with a given model and firmware, or replace or break a reply, and then compare both the
// result code and the output. Type and versions are read when a device arrives, so anything meant
// to affect them must be set before the plug, while the MAC address and extra info can be changed
// on a device already listed.
TEST(Capabilities, TableByType) {
    const std::pair<NerivoAPIDeviceType, NerivoAPICapabilities> table[] = {
        {0, 0x0},      {1, 0x10},     {2, 0x10},     {3, 0x8113},  {4, 0x8111},  {5, 0xC517},
        {6, 0xC517},   {7, 0xC537},   {8, 0xC537},   {9, 0xC51F},  {10, 0xC53F}, {11, 0x58AD7},
        {12, 0x58ADF}, {13, 0xA113},  {14, 0x28517}, {15, 0x0},    {-1, 0x0},
    };
    for (auto [type, mask] : table) {
        EXPECT_EQ(NerivoAPIGetDeviceCapabilities(type), mask) << type;
    }
}

class IdentityTest : public LibraryTest {};

TEST_F(IdentityTest, FirmwareBitsFollowTheHardwareFirmware) {
    struct Case {
        const char* model;
        uint32_t hwFirmware;
        NerivoAPICapabilities expected;
    };
    // The first two rows sit on either side of a limit: 219 adds nothing, 220 adds 0x200000. At
    // 300 the bit 0x80000 is added as well, which gives 0x2D8AD7. Read as signed, 0x80000000 would
    // be negative and lose both bits.
    const Case cases[] = {
        {"0x4F", 219, 0x58AD7},                        // type 11 (timing reply says no receiver below)
        {"0x4F", 220, 0x58AD7 | 0x200000},
        {"0x4F", 300, 0x58AD7 | 0x200000 | 0x80000},
        {"0x4F", 0x80000000u, 0x58AD7 | 0x200000 | 0x80000},  // compared unsigned
        {"0x50", 300, 0xA113 | 0x80000},               // type 13: never the packet-type filter
        {"0x4A", 300, 0x10},                           // type 1: no firmware bits
        {"0x99", 300, 0x10},                           // type 2
    };
    for (const Case& c : cases) {
        uint32_t id = plugDevice({{"model", c.model}, {"gps", false}, {"hw_firmware", c.hwFirmware}});
        EXPECT_EQ(NerivoAPIGetDeviceCapabilitiesEx(id), c.expected) << c.model << " " << c.hwFirmware;
    }
    // The return value is the mask itself, so an id that is not listed shows up as an empty mask
    // instead of a result code.
    EXPECT_EQ(NerivoAPIGetDeviceCapabilitiesEx(77), 0u);
}

TEST_F(IdentityTest, TypeAndVersionsComeFromArrival) {
    uint32_t id = plugDevice({{"model", "0x13"}, {"versions", {0x00010338, 0x01020A0B, 207}}});
    NerivoAPIDeviceType type;
    ASSERT_EQ(NerivoAPIGetDeviceType(id, &type), 0);
    EXPECT_EQ(type, 7);
    NerivoAPIVersions versions;
    ASSERT_EQ(NerivoAPIGetVersions(id, &versions), 0);
    // The packed versions are split with the most significant byte first: 0x01020A0B becomes 1, 2,
    // 10, 11. The hardware firmware version stays a plain number.
    const uint8_t device[4] = {0, 1, 3, 0x38};
    const uint8_t software[4] = {1, 2, 10, 11};
    EXPECT_EQ(std::memcmp(versions.deviceVersion, device, 4), 0);
    EXPECT_EQ(std::memcmp(versions.swFirmwareVersion, software, 4), 0);
    EXPECT_EQ(versions.hwFirmwareVersion, 207);
}

TEST_F(IdentityTest, FailedArrivalQueriesGiveZeroVersionsAndTypeNone) {
    // Both faults go in before the plug, because the arrival itself sends these queries. They name
    // no id, since the new device's id is known only once plugDevice returns.
    emulator().control({{"cmd", "fault"}, {"code", code::ReadVersions}, {"kind", "fail"}, {"count", -1}});
    emulator().control({{"cmd", "fault"}, {"code", code::ReadModel}, {"kind", "fail"}, {"count", -1}});
    uint32_t id = plugDevice({{"model", "0x4D"}});
    NerivoAPIDeviceType type = -1;
    ASSERT_EQ(NerivoAPIGetDeviceType(id, &type), 0);
    EXPECT_EQ(type, NerivoAPIDeviceType_None);
    NerivoAPIVersions versions;
    // The fill makes the zero checks below meaningful: zeros can only come from the call, not from
    // what the stack happened to hold.
    std::memset(&versions, 0xAB, sizeof versions);
    ASSERT_EQ(NerivoAPIGetVersions(id, &versions), 0);
    EXPECT_EQ(versions.hwFirmwareVersion, 0);
    EXPECT_EQ(versions.deviceVersion[3], 0);
    EXPECT_EQ(NerivoAPIGetDeviceCapabilitiesEx(id), 0u);
}

TEST_F(IdentityTest, MacAddress) {
    emulator().control({{"cmd", "set"}, {"id", 2}, {"mac", "0a:1b:2c:3d:4e:5f"}});
    uint8_t mac[6];
    ASSERT_EQ(NerivoAPIGetDeviceMAC(2, mac), 0);
    const uint8_t expected[6] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
    // A failed read leaves the caller's buffer as it was.
    const std::pair<nlohmann::json, int32_t> failures[] = {
        {{{"kind", "size"}, {"size", 4}}, 4},
        {{{"kind", "fail"}}, -2},
    };
    // A reply of the wrong size returns the size received, here 4, while a failed request returns
    // -2. Each entry holds only the kind of fault; the device and request code are merged in
    // below.
    for (const auto& [fault, expectedResult] : failures) {
        nlohmann::json command = fault;
        command.update({{"cmd", "fault"}, {"id", 2}, {"code", code::ReadMac}});
        emulator().control(command);
        std::memset(mac, 0xEE, sizeof mac);
        EXPECT_EQ(NerivoAPIGetDeviceMAC(2, mac), expectedResult);
        EXPECT_EQ(mac[0], 0xEE);
        EXPECT_EQ(mac[5], 0xEE);
    }
}

TEST_F(IdentityTest, ExtraInfo) {
    struct Case {
        const char* reply;  // null: the emulator's own
        int32_t expected;
        uint8_t speed;
    };
    // 124 hex digits are 62 bytes, so with the two bytes of a case the reply is 64 bytes long.
    std::string tail(124, '0');
    // The first reply byte decides success and the second is the speed: 01 02 gives 0 and speed 2,
    // while 00 03 gives -1 and leaves the caller's 0xEE in place. The null case must stay first,
    // as nothing here restores the emulator's own reply once it is replaced.
    const Case cases[] = {
        {nullptr, 0, 3},
        {"0102", 0, 2},
        {"0003", -1, 0xEE},
    };
    for (const Case& c : cases) {
        if (c.reply) {
            emulator().control({{"cmd", "set_reply"}, {"id", 1}, {"code", code::ReadExtraInfo},
                                {"hex", std::string(c.reply) + tail}});
        }
        uint8_t speed = 0xEE;
        EXPECT_EQ(NerivoAPIGetDeviceExtraInfo(1, &speed), c.expected);
        EXPECT_EQ(speed, c.speed);
    }
    emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", code::ReadExtraInfo}, {"kind", "empty"}});
    uint8_t speed = 0;
    EXPECT_EQ(NerivoAPIGetDeviceExtraInfo(1, &speed), -1);
    emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", code::ReadExtraInfo}, {"kind", "fail"}});
    EXPECT_EQ(NerivoAPIGetDeviceExtraInfo(1, &speed), -2);
}

TEST_F(IdentityTest, HardwareFirmwareNames) {
    NerivoAPIHwFirmwaresDesc desc;
    ASSERT_EQ(NerivoAPIGetHwFirmwaresDesc(2, &desc), 0);
    EXPECT_EQ(desc.count, 2);
    EXPECT_STREQ(desc.names[0], "10Gbps firmware");
    EXPECT_STREQ(desc.names[1], "1Gbps firmware");
    EXPECT_EQ(desc.names[2][0], 0);
    // The same struct is used again, so the empty second name also shows that device 2's entry
    // does not linger.
    ASSERT_EQ(NerivoAPIGetHwFirmwaresDesc(1, &desc), 0);
    EXPECT_EQ(desc.count, 1);
    EXPECT_STREQ(desc.names[0], "Default firmware");
    EXPECT_EQ(desc.names[1][0], 0);
    EXPECT_EQ(NerivoAPIGetHwFirmwaresDesc(42, &desc), NerivoAPIRet_NoDevice);
}

TEST_F(IdentityTest, UnknownIdsAnswerNoDeviceWithoutARequest) {
    emulator().mark();
    uint8_t mac[6];
    uint8_t speed;
    NerivoAPIVersions versions;
    NerivoAPIDeviceType type;
    EXPECT_EQ(NerivoAPIGetDeviceMAC(42, mac), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIGetDeviceExtraInfo(42, &speed), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIGetVersions(42, &versions), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIGetDeviceType(42, &type), NerivoAPIRet_NoDevice);
    // Other library threads may send requests in the meantime, such as event waits, so the check
    // is that none names id 42, not that the log is empty.
    for (const auto& entry : emulator().requests()) {
        EXPECT_NE(entry["id"], 42) << entry.dump();
    }
}

}  // namespace
