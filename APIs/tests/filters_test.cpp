// The simple, DPI and packet-type filters: wire records worked out by hand,
// what Get keeps of the caller's record, the gates, and the stored copies
// that come back after a restart.

#include "library_fixture.h"
#include "request_codes.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using nerivo::testing::LibraryTest;
namespace code = nerivo::detail::code;

namespace {

// Passes the gates of all three filters, so a setter or getter called with this id reaches the
// driver. Device 1, of type 5, is the counterpart that is turned away.
constexpr uint32_t kFilterDevice = 2;  // type 12 with hardware firmware 310

// Records are compared as hex text with two digits a byte, so zeros(12) is 24 characters. Counting
// in bytes keeps the expected strings in step with the record's offsets.
std::string zeros(size_t bytes) { return std::string(2 * bytes, '0'); }

// Gives each field a value of its own, so a field that is dropped, swapped or written at the wrong
// offset changes the record. The top 4 bits of wildcards1 and the top 12 of wildcards2 stay clear
// and the on/off field is exactly 1, because the restart test compares a whole struct that has
// been through the driver.
SimpleFilter everyField() {
    SimpleFilter f{};
    f.enable = 1;
    f.flags = 0x7F;
    f.modes = 0x5;
    const uint8_t mac1[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t mac2[6] = {0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
    std::memcpy(f.mac1, mac1, 6);
    std::memcpy(f.mac2, mac2, 6);
    const uint8_t ip1[4] = {192, 168, 1, 10};
    // An IPv4 address takes the first 4 of the 16 bytes. The other 12 stay zero from the
    // initializer and appear in the record as zeros(12).
    std::memcpy(f.ip1, ip1, 4);
    const uint8_t ip2[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(f.ip2, ip2, 16);
    f.port1 = 80;
    f.port2 = 443;
    // These two bytes have no place in the wire record. They are set so that the tests can tell
    // whether Get leaves the caller's own values alone.
    f.unused[0] = 0x12;
    f.unused[1] = 0x34;
    f.wildcards1 = 0x0FFFFFFF;
    f.wildcards2 = 0x000FFFFF;
    return f;
}

// The opposite extreme: all bits above the 28 and 20 that travel are set, and they must not leak
// into the record. Of wildcards1 only bit 0 is left, of wildcards2 only 0x12345.
SimpleFilter wildcardsOnly() {
    SimpleFilter f{};
    f.enable = 2;  // only 1 switches the filter on
    f.wildcards1 = 0xF0000001;
    f.wildcards2 = 0xFFF12345;
    return f;
}

class FiltersTest : public LibraryTest {
protected:
    std::string lastInput(uint32_t requestCode) {
        auto log = emulator().requests(requestCode);
        return log.empty() ? "<none>" : log.back()["input"].get<std::string>();
    }
    // Fixes what the emulator answers to this request, which lets a test feed Get a record that
    // Set would not produce. A later call for the same code replaces the answer.
    void setReply(uint32_t requestCode, const std::string& hexText) {
        emulator().control(
            {{"cmd", "set_reply"}, {"id", kFilterDevice}, {"code", requestCode}, {"hex", hexText}});
    }
};

// The record has 248 bytes: the enable word at 4, the MAC addresses at 8 and 14, the IP addresses
// at 20 and 36, the ports at 52 and 54, 48 wildcard bits at 56, modes at 62, flags at 64, then 180
// zero bytes. Numbers are little-endian, so port 443, 0x01BB, reads bb01. The word at 0 is 1 even
// when the filter is off.
TEST_F(FiltersTest, SimpleFilterWireRecords) {
    const std::pair<SimpleFilter, std::string> cases[] = {
        {everyField(),
         "01000000" "01000000" "001122334455" "66778899aabb" "c0a8010a" + zeros(12) +
             "20010db8000000000000000000000001" "5000" "bb01"
             "ffffffffffff"  // all 48 wildcard bits
             "0500" "7f000000" + zeros(180)},
        {wildcardsOnly(),
         "01000000" "00000000" + zeros(48) +
             "010000503412"  // wildcards1 bit 0; wildcards2 0x12345 from the high nibble of byte 59
             "0000" "00000000" + zeros(180)},
    };
    for (const auto& [filter, wire] : cases) {
        ASSERT_EQ(NerivoAPISetPacketFilter(kFilterDevice, &filter), 0);
        EXPECT_EQ(lastInput(code::WritePacketFilter), wire);
    }
}

// The wire has room for 28 bits of wildcards1 and 20 of wildcards2, so Get has to merge them into
// the caller's words: 0xA0000000 with 0x0FFFFFFF gives 0xAFFFFFFF, and 0x5AB00000 with 0x000FFFFF
// gives 0x5ABFFFFF.
TEST_F(FiltersTest, SimpleFilterReadBackKeepsTheCallersSpareBits) {
    const SimpleFilter written = everyField();
    ASSERT_EQ(NerivoAPISetPacketFilter(kFilterDevice, &written), 0);
    SimpleFilter read{};
    read.wildcards1 = 0xA0000000;
    read.wildcards2 = 0x5AB00000;
    read.unused[0] = 0x77;
    ASSERT_EQ(NerivoAPIGetPacketFilter(kFilterDevice, &read), 0);
    EXPECT_EQ(read.enable, 1);
    EXPECT_EQ(read.flags, 0x7Fu);
    EXPECT_EQ(read.modes, 0x5);
    EXPECT_EQ(std::memcmp(read.mac1, written.mac1, 6), 0);
    EXPECT_EQ(std::memcmp(read.mac2, written.mac2, 6), 0);
    // All 16 bytes are compared, so the 12 zero bytes behind the IPv4 address have to come back as
    // well.
    EXPECT_EQ(std::memcmp(read.ip1, written.ip1, 16), 0);
    EXPECT_EQ(std::memcmp(read.ip2, written.ip2, 16), 0);
    EXPECT_EQ(read.port1, 80);
    EXPECT_EQ(read.port2, 443);
    EXPECT_EQ(read.unused[0], 0x77);
    EXPECT_EQ(read.wildcards1, 0xAFFFFFFFu);
    EXPECT_EQ(read.wildcards2, 0x5ABFFFFFu);

    // Bytes 59-61 = 50 34 12 give 0x12345; the enable word reads as bit 0.
    const std::string record = "01000000" "03000000" + zeros(48) + "000000503412" + zeros(186);
    setReply(code::ReadPacketFilter, record);
    // Only wildcards2 gets new spare bits. wildcards1 still carries the 0xA from the first read,
    // and its 28 wire bits are now zero, hence 0xA0000000 below.
    read.wildcards2 = 0xFFF00000;
    ASSERT_EQ(NerivoAPIGetPacketFilter(kFilterDevice, &read), 0);
    EXPECT_EQ(read.enable, 1);
    EXPECT_EQ(read.wildcards1, 0xA0000000u);
    EXPECT_EQ(read.wildcards2, 0xFFF12345u);
}

// The record has 224 bytes: the pattern at 0, the mask at 32, zeros from 36, and two words of 1 at
// 216 and 220. Get takes the on/off state from bit 0 of the word at 220; the canned replies leave
// the word at 216 zero and the first one still reads as enabled.
TEST_F(FiltersTest, DpiFilterWireRecordAndReadBack) {
    NerivoAPIDpiFilter filter{};
    filter.enable = 1;
    for (uint8_t i = 0; i < 32; ++i) {
        filter.pattern[i] = i;
    }
    filter.mask = 0x0000FFFF;
    ASSERT_EQ(NerivoAPISetDpiFilter(kFilterDevice, &filter), 0);
    EXPECT_EQ(lastInput(code::WriteDpiFilter), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                                               "ffff0000" + zeros(180) + "01000000" "01000000");
    NerivoAPIDpiFilter read;
    // The fill makes the whole-struct comparison below prove that Get writes each byte and leaves
    // nothing of the caller's old content.
    std::memset(&read, 0xEE, sizeof read);
    ASSERT_EQ(NerivoAPIGetDpiFilter(kFilterDevice, &read), 0);
    EXPECT_EQ(std::memcmp(&read, &filter, sizeof filter), 0);

    // The mask bytes 01 00 00 80 are little-endian for 0x80000001. The last word, 3, has bit 0 set
    // and must come out as exactly 1.
    setReply(code::ReadDpiFilter, "ab" + zeros(31) + "01000080" + zeros(184) + "03000000");
    ASSERT_EQ(NerivoAPIGetDpiFilter(kFilterDevice, &read), 0);
    EXPECT_EQ(read.enable, 1);
    EXPECT_EQ(read.pattern[0], 0xAB);
    EXPECT_EQ(read.mask, 0x80000001u);
    // 0xFE has all bits but bit 0, so a test for "not zero" would wrongly call this filter
    // enabled.
    setReply(code::ReadDpiFilter, zeros(220) + "fe000000");
    ASSERT_EQ(NerivoAPIGetDpiFilter(kFilterDevice, &read), 0);
    EXPECT_EQ(read.enable, 0);
}

// The flags become a 64-bit mask sent lowest byte first, where a set bit lets a type pass. A
// flag's index is not its bit number: clearing flags 0, 3, 21, 22, 24 and 25 clears bits 1, 7, 25,
// 29, 61 and 63. Bits without a flag stay set, which is why "none pass" is not all zeros.
TEST_F(FiltersTest, PacketTypeMask) {
    struct Case {
        const char* name;
        std::function<void(NerivoAPIPacketsTypeFilter&)> flags;
        const char* wire;
    };
    const Case cases[] = {
        // Clear: bits 1-3, 7-25, 29, 30, 61, 63.
        {"none pass", [](NerivoAPIPacketsTypeFilter& f) { std::memset(f.flags, 0, sizeof f.flags); },
         "7100009cffffff5f"},
        {"all pass", [](NerivoAPIPacketsTypeFilter& f) { std::memset(f.flags, 9, sizeof f.flags); },
         "ffffffffffffffff"},
        {"all but 0, 3, 21, 22, 24, 25",
         [](NerivoAPIPacketsTypeFilter& f) {
             std::memset(f.flags, 1, sizeof f.flags);
             for (int i : {0, 3, 21, 22, 24, 25}) f.flags[i] = 0;
         },
         "7dffffddffffff5f"},  // bits 1, 7, 25, 29, 61, 63 clear
    };
    for (const Case& c : cases) {
        NerivoAPIPacketsTypeFilter filter;
        c.flags(filter);
        ASSERT_EQ(NerivoAPISetPacketsTypeFilter(kFilterDevice, &filter), 0) << c.name;
        EXPECT_EQ(lastInput(code::WritePacketTypeFilter), c.wire) << c.name;
        NerivoAPIPacketsTypeFilter read;
        std::memset(&read, 0x33, sizeof read);
        ASSERT_EQ(NerivoAPIGetPacketsTypeFilter(kFilterDevice, &read), 0);
        for (size_t i = 0; i < NERIVO_API_PACKET_TYPES; ++i) {
            // Any nonzero flag means pass, but Get returns plain 0 or 1: the 9s written by "all
            // pass" come back as 1.
            EXPECT_EQ(read.flags[i], filter.flags[i] ? 1 : 0) << c.name << " flag " << i;
        }
    }
}

TEST_F(FiltersTest, PacketTypeFlagsAreFilledEvenWhenTheReadFails) {
    emulator().control(
        {{"cmd", "fault"}, {"id", kFilterDevice}, {"code", code::ReadPacketTypeFilter}, {"kind", "fail"}});
    NerivoAPIPacketsTypeFilter read;
    // Without this fill, flags that Get had not touched could pass for flags it had cleared.
    std::memset(&read, 0x33, sizeof read);
    EXPECT_EQ(NerivoAPIGetPacketsTypeFilter(kFilterDevice, &read), -2);
    for (uint8_t flag : read.flags) {
        EXPECT_EQ(flag, 0);
    }
}

// Each call has to be turned down by the library itself, judged by device id, type and firmware,
// before the driver sees a request. The empty log at the end proves it.
TEST_F(FiltersTest, GatesAnswerBeforeAnythingIsSent) {
    // Type 12 below hardware firmware 220: filters, but no packet-type filter.
    const uint32_t oldFirmware = plugDevice({{"model", "0x4F"}, {"gps", true}, {"hw_firmware", 219}});
    // Plugging in a device can cause requests of its own, so the log is counted from here.
    emulator().mark();
    SimpleFilter simple{};
    NerivoAPIDpiFilter dpi{};
    NerivoAPIPacketsTypeFilter types{};
    // The expected answers differ by call, not just by device: an unknown id gives -4, except for
    // setting and getting packet types, where it gives -5. The value 99 marks a combination that
    // is not called.
    struct Case {
        const char* name;
        std::function<NerivoAPIRet(uint32_t)> call;
        NerivoAPIRet unknownDevice;
        NerivoAPIRet withoutFilters;  // device 1, type 5
        NerivoAPIRet withoutPacketTypes;
    };
    const Case cases[] = {
        {"set simple", [&](uint32_t id) { return NerivoAPISetPacketFilter(id, &simple); }, -4, -5, 99},
        {"get simple", [&](uint32_t id) { return NerivoAPIGetPacketFilter(id, &simple); }, -4, -5, 99},
        {"save simple", [&](uint32_t id) { return NerivoAPISavePacketFilter(id); }, -4, -5, 99},
        {"set DPI", [&](uint32_t id) { return NerivoAPISetDpiFilter(id, &dpi); }, -4, -5, 99},
        {"get DPI", [&](uint32_t id) { return NerivoAPIGetDpiFilter(id, &dpi); }, -4, -5, 99},
        {"save DPI", [&](uint32_t id) { return NerivoAPISaveDpiFilter(id); }, -4, -5, 99},
        {"set types", [&](uint32_t id) { return NerivoAPISetPacketsTypeFilter(id, &types); }, -5, -5, -5},
        {"get types", [&](uint32_t id) { return NerivoAPIGetPacketsTypeFilter(id, &types); }, -5, -5, -5},
        {"save types", [&](uint32_t id) { return NerivoAPISavePacketsTypeFilter(id); }, -4, -5, -5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(42), c.unknownDevice) << c.name;
        EXPECT_EQ(c.call(1), c.withoutFilters) << c.name;
        // The old-firmware device does have the simple and DPI filters. Calling those would send
        // real requests and break the empty-log check below.
        if (c.withoutPacketTypes != 99) {
            EXPECT_EQ(c.call(oldFirmware), c.withoutPacketTypes) << c.name;
        }
    }
    EXPECT_TRUE(emulator().requests().empty());
}

TEST_F(FiltersTest, DriverFailures) {
    const std::pair<uint32_t, std::function<NerivoAPIRet()>> cases[] = {
        {code::WritePacketFilter, [] { SimpleFilter f{}; return NerivoAPISetPacketFilter(kFilterDevice, &f); }},
        {code::WriteDpiFilter, [] { NerivoAPIDpiFilter f{}; return NerivoAPISetDpiFilter(kFilterDevice, &f); }},
        {code::WritePacketTypeFilter,
         [] { NerivoAPIPacketsTypeFilter f{}; return NerivoAPISetPacketsTypeFilter(kFilterDevice, &f); }},
        {code::SavePacketFilter, [] { return NerivoAPISavePacketFilter(kFilterDevice); }},
        {code::SaveDpiFilter, [] { return NerivoAPISaveDpiFilter(kFilterDevice); }},
        {code::SavePacketTypeFilter, [] { return NerivoAPISavePacketsTypeFilter(kFilterDevice); }},
    };
    for (const auto& [requestCode, call] : cases) {
        emulator().control({{"cmd", "fault"}, {"id", kFilterDevice}, {"code", requestCode}, {"kind", "fail"}});
        // A failed save is reported as -1, while a failed write is reported as -2.
        const bool isSave = requestCode == code::SavePacketFilter || requestCode == code::SaveDpiFilter ||
                            requestCode == code::SavePacketTypeFilter;
        EXPECT_EQ(call(), isSave ? -1 : -2) << std::hex << requestCode;
    }
    emulator().control(
        {{"cmd", "fault"}, {"id", kFilterDevice}, {"code", code::ReadPacketFilter}, {"kind", "size"}, {"size", 60}});
    SimpleFilter read{};
    // A driver reply of the wrong size is not turned into a negative code: the call returns the
    // byte count itself, 60 here where a full record has 248.
    EXPECT_EQ(NerivoAPIGetPacketFilter(kFilterDevice, &read), 60);
}

// Save takes only the device id, so it stores whatever filter the device is running at that
// moment. The order matters: set, save, overwrite with something different, restart. Without the
// overwriting step a restart that changed nothing would pass too.
TEST_F(FiltersTest, SavedFiltersComeBackAfterRestart) {
    SimpleFilter savedSimple = everyField();
    NerivoAPIDpiFilter savedDpi{};
    savedDpi.enable = 1;
    savedDpi.pattern[0] = 0x47;
    savedDpi.mask = 1;
    NerivoAPIPacketsTypeFilter savedTypes{};
    // Exactly 1, since Get answers 0 or 1 and the struct is compared byte for byte at the end.
    savedTypes.flags[4] = 1;
    ASSERT_EQ(NerivoAPISetPacketFilter(kFilterDevice, &savedSimple), 0);
    ASSERT_EQ(NerivoAPISetDpiFilter(kFilterDevice, &savedDpi), 0);
    ASSERT_EQ(NerivoAPISetPacketsTypeFilter(kFilterDevice, &savedTypes), 0);
    ASSERT_EQ(NerivoAPISavePacketFilter(kFilterDevice), 0);
    ASSERT_EQ(NerivoAPISaveDpiFilter(kFilterDevice), 0);
    ASSERT_EQ(NerivoAPISavePacketsTypeFilter(kFilterDevice), 0);

    // Running filters that are not saved.
    SimpleFilter running = wildcardsOnly();
    NerivoAPIDpiFilter runningDpi{};
    NerivoAPIPacketsTypeFilter runningTypes{};
    ASSERT_EQ(NerivoAPISetPacketFilter(kFilterDevice, &running), 0);
    ASSERT_EQ(NerivoAPISetDpiFilter(kFilterDevice, &runningDpi), 0);
    ASSERT_EQ(NerivoAPISetPacketsTypeFilter(kFilterDevice, &runningTypes), 0);
    // Goes straight to the transport with neither input nor output buffer; nothing after this line
    // sets a filter again, so what Get finds comes from the stored copies.
    ASSERT_EQ(nerivo::detail::sendControlRequest(kFilterDevice, code::RestartDevice, nullptr, 0, nullptr, 0), 0);

    SimpleFilter simple{};
    // Get leaves these two bytes alone, so they are copied in beforehand; otherwise the comparison
    // of the whole struct would fail on them.
    simple.unused[0] = savedSimple.unused[0];
    simple.unused[1] = savedSimple.unused[1];
    NerivoAPIDpiFilter dpi{};
    NerivoAPIPacketsTypeFilter types{};
    ASSERT_EQ(NerivoAPIGetPacketFilter(kFilterDevice, &simple), 0);
    ASSERT_EQ(NerivoAPIGetDpiFilter(kFilterDevice, &dpi), 0);
    ASSERT_EQ(NerivoAPIGetPacketsTypeFilter(kFilterDevice, &types), 0);
    EXPECT_EQ(std::memcmp(&simple, &savedSimple, sizeof simple), 0);
    EXPECT_EQ(std::memcmp(&dpi, &savedDpi, sizeof dpi), 0);
    EXPECT_EQ(std::memcmp(&types, &savedTypes, sizeof types), 0);
}

}  // namespace
