// Device features and port speeds against the emulator: the settings block
// as the device holds it, and the bytes the library writes back.

#include "library_fixture.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <thread>

using nerivo::testing::LibraryTest;
namespace code = nerivo::detail::code;

namespace {

using Words = std::array<uint32_t, 8>;
using Features = NerivoAPIDeviceFeatures;

// Spells a settings block as the hex text the emulator exchanges, eight words of four bytes each,
// low byte first. The word 0x000205EE becomes the bytes EE 05 02 00. The same text serves to set
// the device, to read it back and to compare write payloads.
std::string blockHex(const Words& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
        }
    }
    return nerivo::testing::hex(bytes);
}

// Every member, so that a mismatch names its position.
std::vector<int64_t> fieldsOf(const Features& f) {
    // Members are compared one by one instead of with memcmp, so padding bytes, which the tests
    // fill with a pattern, cannot cause a mismatch. The 64-bit type holds both -1 and the unsigned
    // 16-bit values without changing them.
    return {f.TransmitCrcErrors, f.KeepCRC32Field,     f.DisablePortA,         f.DisablePortB,
            f.Slicing,           f.InlineMode,         f.Loopback,             f.EnableTimestamps,
            f.SyncTimestamps,    f.ForcePPSGeneration, f.TimeInitSource,       f.WaitForSync,
            f.PPSOutput,         f.PPSCompensation,    f.PortATimestampMoment, f.PortBTimestampMoment,
            f.StatisticsOnly,    f.SlicingLength,      f.HWFirmwareId};
}

// Flattens both ports into one array: indexes 0 to 9 are port A, 10 to 19 port B. The size
// assertion breaks the build if the record stops being twenty 32-bit values, which the raw copy
// relies on.
std::array<int32_t, 20> fieldsOf(const NerivoAPIPortsSpeed& speed) {
    static_assert(sizeof speed == 20 * sizeof(int32_t));
    std::array<int32_t, 20> fields;
    std::memcpy(fields.data(), &speed, sizeof speed);
    return fields;
}

// A features record that asks for nothing: all off, raw time source 0.
Features allOff() {
    Features features{};
    // Set by name, so the helper does not depend on None being the value zero.
    features.TimeInitSource = NerivoAPITimeSource_None;
    return features;
}

// A record that asks to leave the device as it is, as far as a record can: -1 means keep the
// present bits. The three members zeroed below have no such value and are written as given, so a
// test that wants them kept must fill in what the device holds. Left at all ones, the firmware
// index would be refused.
Features allDontCare() {
    Features features;
    std::memset(&features, 0xFF, sizeof features);  // every 32-bit field -1
    features.PPSCompensation = 0;
    features.SlicingLength = 0;
    features.HWFirmwareId = 0;
    return features;
}

// All ten states at -1, so a write made from this record alone leaves the port bits of W1 as they
// were.
NerivoAPIPortSpeed portAllDontCare() {
    NerivoAPIPortSpeed port;
    std::memset(&port, 0xFF, sizeof port);
    return port;
}

// Bits of the ports record in W1, port A (port B: shifted up by 8).
struct PortFlag {
    const char* name;
    // The pointer to member lets one loop set the same option on portA or portB without naming it.
    NerivoAPIState NerivoAPIPortSpeed::*field;
    uint32_t bitsA;
};
// Together these masks cover 0x000F007F for port A and 0x0F007F00 for port B, which makes
// 0x0F0F7F7F of W1. The rest, 0xF0F08080, belongs to no port option and appears as that constant
// in the tests below.
const PortFlag kPortFlags[] = {
    {"auto_negotiation", &NerivoAPIPortSpeed::auto_negotiation, 0x40},
    {"_1000tx_fd", &NerivoAPIPortSpeed::_1000tx_fd, 0x30},
    {"_100tx_fd", &NerivoAPIPortSpeed::_100tx_fd, 0x08},
    {"_100tx_hd", &NerivoAPIPortSpeed::_100tx_hd, 0x04},
    {"_10tx_fd", &NerivoAPIPortSpeed::_10tx_fd, 0x02},
    {"_10tx_hd", &NerivoAPIPortSpeed::_10tx_hd, 0x01},
    {"asymmetric_pause", &NerivoAPIPortSpeed::asymmetric_pause, 0x20000},
    {"symmetric_pause", &NerivoAPIPortSpeed::symmetric_pause, 0x10000},
    {"master", &NerivoAPIPortSpeed::master, 0x80000},
    {"force_master_slave", &NerivoAPIPortSpeed::force_master_slave, 0x40000},
};

// Gives the tests both ends of the block: they plant or inspect it in the emulator directly, while
// the library under test reads and writes it through requests. What was sent and what the device
// ended up with can thus be checked separately.
class SettingsTest : public LibraryTest {
protected:
    static constexpr uint32_t kDevice = 1;

    void setBlock(const Words& words) {
        emulator().control({{"cmd", "set"}, {"id", kDevice}, {"settings", blockHex(words)}});
    }

    // Asks the emulator for its stored block, bypassing the library, so a decoding error in the
    // library cannot hide a wrong write.
    std::string deviceBlockHex() {
        return emulator().control({{"cmd", "get"}, {"id", kDevice}})["device"]["settings"].get<std::string>();
    }

    // The payloads of the block writes since the last mark().
    std::vector<std::string> writes() {
        std::vector<std::string> payloads;
        for (const auto& entry : emulator().requests(code::WriteSettings)) {
            payloads.push_back(entry["input"].get<std::string>());
        }
        return payloads;
    }

    // Arms a fault for one request of the given code on the test device; a test that needs it for
    // two calls arms it twice. The size matters for the kind "size", where it is the length of the
    // reply.
    void fault(uint32_t requestCode, const char* kind, uint32_t size = 0) {
        emulator().control({{"cmd", "fault"}, {"id", kDevice}, {"code", requestCode}, {"kind", kind}, {"size", size}});
    }
};

// Starts from a zero block and sets the bits of one field, then compares the whole record. A field
// read from the wrong bit fails, and so does one that spills into a neighbour.
TEST_F(SettingsTest, FeaturesReadEachFieldAlone) {
    struct Case {
        const char* name;
        size_t word;
        uint32_t bits;
        std::function<void(Features&)> expect;
    };
    // Rows with an empty lambda expect the all-off record: raw time sources 4, 5 and 7 read as
    // None, and the moment bits 11 read like 00. The SlicingLength row also sets bits 18 to 31 of
    // W4, to show that only the low 16 bits make the length 0x05EE = 1518. Bits 16 and 17 are the
    // firmware index.
    const Case cases[] = {
        {"TransmitCrcErrors", 0, 1u << 0, [](Features& f) { f.TransmitCrcErrors = 1; }},
        {"KeepCRC32Field", 0, 1u << 1, [](Features& f) { f.KeepCRC32Field = 1; }},
        {"SyncTimestamps", 0, 1u << 3, [](Features& f) { f.SyncTimestamps = 1; }},
        {"Slicing", 0, 1u << 5, [](Features& f) { f.Slicing = 1; }},
        {"InlineMode", 0, 1u << 6, [](Features& f) { f.InlineMode = 1; }},
        {"DisablePortA", 0, 1u << 19, [](Features& f) { f.DisablePortA = 1; }},
        {"DisablePortB", 0, 1u << 20, [](Features& f) { f.DisablePortB = 1; }},
        {"Loopback", 0, 1u << 24, [](Features& f) { f.Loopback = 1; }},
        {"StatisticsOnly", 0, 1u << 25, [](Features& f) { f.StatisticsOnly = 1; }},
        {"EnableTimestamps", 1, 1u << 28, [](Features& f) { f.EnableTimestamps = 1; }},
        {"PPSOutput", 2, 1u << 0, [](Features& f) { f.PPSOutput = 1; }},
        {"WaitForSync", 2, 1u << 1, [](Features& f) { f.WaitForSync = 1; }},
        {"ForcePPSGeneration", 2, 1u << 6, [](Features& f) { f.ForcePPSGeneration = 1; }},
        {"PPSCompensation", 2, 0xBEEFu << 8, [](Features& f) { f.PPSCompensation = 0xBEEF; }},
        {"time raw 1", 2, 1u << 2, [](Features& f) { f.TimeInitSource = NerivoAPITimeSource_GPS; }},
        {"time raw 2", 2, 2u << 2, [](Features& f) { f.TimeInitSource = NerivoAPITimeSource_RTC; }},
        {"time raw 3", 2, 3u << 2, [](Features& f) { f.TimeInitSource = NerivoAPITimeSource_System; }},
        {"time raw 4", 2, 4u << 2, [](Features&) {}},
        {"time raw 5", 2, 5u << 2, [](Features&) {}},
        {"time raw 7", 2, 7u << 2, [](Features&) {}},
        {"A ingress", 2, 1u << 24, [](Features& f) { f.PortATimestampMoment = NerivoAPITimestampMoment_Ingress; }},
        {"A egress", 2, 2u << 24, [](Features& f) { f.PortATimestampMoment = NerivoAPITimestampMoment_Egress; }},
        {"A 11", 2, 3u << 24, [](Features&) {}},
        {"B ingress", 2, 1u << 26, [](Features& f) { f.PortBTimestampMoment = NerivoAPITimestampMoment_Ingress; }},
        {"B egress", 2, 2u << 26, [](Features& f) { f.PortBTimestampMoment = NerivoAPITimestampMoment_Egress; }},
        {"B 11", 2, 3u << 26, [](Features&) {}},
        {"SlicingLength", 4, 0xFFFC05EE, [](Features& f) { f.SlicingLength = 1518; }},
        {"HWFirmwareId", 4, 3u << 16, [](Features& f) { f.HWFirmwareId = 3; }},
        // Bits no field covers read as nothing.
        {"W0 others", 0, 0xFCE7FF94, [](Features&) {}},
        {"W1 others", 1, 0xEFFFFFFF, [](Features&) {}},
        {"W2 others", 2, 0xF00000A0, [](Features&) {}},
        {"W3", 3, 0xFFFFFFFF, [](Features&) {}},
        {"W7", 7, 0xFFFFFFFF, [](Features&) {}},
    };
    for (const Case& c : cases) {
        Words words{};
        words[c.word] = c.bits;
        setBlock(words);
        Features expected = allOff();
        c.expect(expected);
        Features read;
        // A non-zero fill makes a member that the call leaves unwritten show up as a mismatch.
        std::memset(&read, 0x5A, sizeof read);
        ASSERT_EQ(NerivoAPIGetDeviceFeatures(kDevice, &read), 0) << c.name;
        EXPECT_EQ(fieldsOf(read), fieldsOf(expected)) << c.name;
    }
}

// The writing counterpart of the test above. An all-off record has to clear the bits that features
// own, and the one field set by the case has to bring back its own bits and no others.
TEST_F(SettingsTest, FeaturesWriteEachFieldAloneAndKeepOtherBits) {
    // Written over a block of all ones, an all-off record leaves exactly the
    // bits the features do not own; W4 is rewritten whole.
    const Words allOnes = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    // Each word is the complement of the bits owned by features. W0 owns bits 0, 1, 3, 5, 6, 19,
    // 20, 24 and 25, which is 0x0318006B, so 0xFCE7FF94 survives.
    const Words kept = {0xFCE7FF94, 0xEFFFFFFF, 0xF00000A0, ~0u, 0, ~0u, ~0u, ~0u};
    struct Case {
        const char* name;
        std::function<void(Features&)> set;
        size_t word;
        uint32_t bits;
    };
    // A moment value outside the known ones, such as 7, is accepted and written as 00, unlike an
    // unknown time source, which is refused.
    const Case cases[] = {
        {"nothing", [](Features&) {}, 0, 0},
        {"TransmitCrcErrors", [](Features& f) { f.TransmitCrcErrors = 1; }, 0, 1u << 0},
        {"KeepCRC32Field", [](Features& f) { f.KeepCRC32Field = 1; }, 0, 1u << 1},
        {"SyncTimestamps", [](Features& f) { f.SyncTimestamps = 1; }, 0, 1u << 3},
        {"Slicing", [](Features& f) { f.Slicing = 1; }, 0, 1u << 5},
        {"InlineMode", [](Features& f) { f.InlineMode = 1; }, 0, 1u << 6},
        {"DisablePortA", [](Features& f) { f.DisablePortA = 1; }, 0, 1u << 19},
        {"DisablePortB", [](Features& f) { f.DisablePortB = 1; }, 0, 1u << 20},
        {"Loopback", [](Features& f) { f.Loopback = 1; }, 0, 1u << 24},
        {"StatisticsOnly", [](Features& f) { f.StatisticsOnly = 7; }, 0, 1u << 25},  // any non-zero is on
        {"EnableTimestamps", [](Features& f) { f.EnableTimestamps = 1; }, 1, 1u << 28},
        {"PPSOutput", [](Features& f) { f.PPSOutput = 1; }, 2, 1u << 0},
        {"WaitForSync", [](Features& f) { f.WaitForSync = 1; }, 2, 1u << 1},
        {"ForcePPSGeneration", [](Features& f) { f.ForcePPSGeneration = 1; }, 2, 1u << 6},
        {"PPSCompensation", [](Features& f) { f.PPSCompensation = 0xABCD; }, 2, 0xABCDu << 8},
        {"System", [](Features& f) { f.TimeInitSource = NerivoAPITimeSource_System; }, 2, 3u << 2},
        {"RTC", [](Features& f) { f.TimeInitSource = NerivoAPITimeSource_RTC; }, 2, 2u << 2},
        {"GPS", [](Features& f) { f.TimeInitSource = NerivoAPITimeSource_GPS; }, 2, 1u << 2},
        {"A ingress", [](Features& f) { f.PortATimestampMoment = NerivoAPITimestampMoment_Ingress; }, 2, 1u << 24},
        {"A egress", [](Features& f) { f.PortATimestampMoment = NerivoAPITimestampMoment_Egress; }, 2, 2u << 24},
        {"A other", [](Features& f) { f.PortATimestampMoment = 7; }, 2, 0},
        {"B ingress", [](Features& f) { f.PortBTimestampMoment = NerivoAPITimestampMoment_Ingress; }, 2, 1u << 26},
        {"B egress", [](Features& f) { f.PortBTimestampMoment = NerivoAPITimestampMoment_Egress; }, 2, 2u << 26},
        {"slicing and firmware",
         [](Features& f) {
             // 1518 is 0x05EE in the low half of W4 and firmware 3 goes to bits 16 and 17, giving
             // 0x305EE.
             f.SlicingLength = 1518;
             f.HWFirmwareId = 3;
         },
         4, 0x305EE},
    };
    for (const Case& c : cases) {
        // Planted again for each case, because the write of the previous one has already cleared
        // bits.
        setBlock(allOnes);
        emulator().mark();
        Features features = allOff();
        c.set(features);
        ASSERT_EQ(NerivoAPISetDeviceFeatures(kDevice, &features), 0) << c.name;
        Words expected = kept;
        // For Loopback, W0 becomes 0xFCE7FF94 | 0x01000000 = 0xFDE7FF94.
        expected[c.word] |= c.bits;
        // Comparing the whole list also checks that there was exactly one write.
        EXPECT_EQ(writes(), std::vector<std::string>{blockHex(expected)}) << c.name;
    }
}

// A request with one unacceptable value must fail as a whole, without applying the acceptable ones
// next to it.
TEST_F(SettingsTest, RefusedFeaturesWriteNothing) {
    const Words block = {0x8, 0x13037F7F, 0xC, 0, 0xFFFC0000, 0, 0, 0};
    setBlock(block);
    struct Case {
        const char* name;
        std::function<void(Features&)> set;
        NerivoAPIRet expected;
    };
    // Only -1 counts as don't care for the time source, so -2 is refused. The "both" row fixes the
    // precedence: the time source error wins over the firmware error.
    const Case cases[] = {
        {"Manual", [](Features& f) { f.TimeInitSource = NerivoAPITimeSource_Manual; }, NerivoAPIRet_Unsupported},
        {"SNTP", [](Features& f) { f.TimeInitSource = NerivoAPITimeSource_SNTP; }, NerivoAPIRet_Unsupported},
        {"time -2", [](Features& f) { f.TimeInitSource = -2; }, NerivoAPIRet_Unsupported},
        {"firmware 4", [](Features& f) { f.HWFirmwareId = 4; }, NerivoAPIRet_InvalidFirmware},
        {"firmware 255", [](Features& f) { f.HWFirmwareId = 255; }, NerivoAPIRet_InvalidFirmware},
        {"both", [](Features& f) {
             f.TimeInitSource = NerivoAPITimeSource_SNTP;
             f.HWFirmwareId = 4;
         }, NerivoAPIRet_Unsupported},
    };
    for (const Case& c : cases) {
        emulator().mark();
        Features features = allOff();
        // A valid change beside the refused one. Bit 24 of W0 is clear in the block, so a partial
        // write would be visible.
        features.Loopback = 1;
        c.set(features);
        EXPECT_EQ(NerivoAPISetDeviceFeatures(kDevice, &features), c.expected) << c.name;
        // Refused after the read, before any write.
        EXPECT_EQ(emulator().requests(code::ReadSettings).size(), 1u) << c.name;
        EXPECT_TRUE(writes().empty()) << c.name;
        EXPECT_EQ(deviceBlockHex(), blockHex(block)) << c.name;
    }
    // The highest firmware index still goes through.
    Features features = allOff();
    // Index 3 is the largest that fits the two firmware bits of W4.
    features.HWFirmwareId = 3;
    EXPECT_EQ(NerivoAPISetDeviceFeatures(kDevice, &features), 0);
}

// Checks that -1 preserves bits, including patterns the library could not produce itself, first
// for features and then for port speeds.
TEST_F(SettingsTest, DontCareKeepsTheDeviceBits) {
    // W2's raw time source 7 and W3 onwards are values no write could make.
    const Words block = {0xA5A5A5A5, 0x5A5A5A5A, 0x3C3C3C3C, 0x11111111, 0x000205EE, 0x22222222, 0x33333333, 0x44};
    setBlock(block);

    Features features = allDontCare();
    // These three have no don't-care value, so they repeat what the block holds: bits 8 to 23 of
    // W2 are 0x3C3C, and W4 is 0x000205EE, firmware 2 with length 0x05EE.
    features.PPSCompensation = 0x3C3C;
    features.SlicingLength = 0x05EE;
    features.HWFirmwareId = 2;
    emulator().mark();
    ASSERT_EQ(NerivoAPISetDeviceFeatures(kDevice, &features), 0);
    // The block is still written once, even though nothing in it changes.
    EXPECT_EQ(writes(), std::vector<std::string>{blockHex(block)});

    // Given values still apply next to the don't-cares.
    features.TransmitCrcErrors = 0;  // bit 0, set on the device
    features.KeepCRC32Field = 1;     // bit 1, clear on the device
    features.PortBTimestampMoment = NerivoAPITimestampMoment_Capture;
    emulator().mark();
    ASSERT_EQ(NerivoAPISetDeviceFeatures(kDevice, &features), 0);
    Words expected = block;
    // The low byte A5 loses bit 0 and gains bit 1: A5, A4, A6.
    expected[0] = 0xA5A5A5A6;
    // Capture is stored as 00 in bits 26 and 27, which turns the top byte from 3C to 30.
    // PortATimestampMoment stays at -1 and keeps its bits.
    expected[2] = 0x303C3C3C;
    EXPECT_EQ(writes(), std::vector<std::string>{blockHex(expected)});

    NerivoAPIPortsSpeed speed{portAllDontCare(), portAllDontCare()};
    // Undoes the features changes just written, so the ports part starts from the original block.
    setBlock(block);
    emulator().mark();
    ASSERT_EQ(NerivoAPISetDevicePortsSpeed(kDevice, &speed), 0);
    EXPECT_EQ(writes(), std::vector<std::string>{blockHex(block)});

    speed.portA._1000tx_fd = 0;  // W1 bit 4 set, bit 5 clear on the device
    speed.portB.force_master_slave = 1;  // W1 bit 26, clear on the device
    emulator().mark();
    ASSERT_EQ(NerivoAPISetDevicePortsSpeed(kDevice, &speed), 0);
    expected = block;
    // Turning off the 1000 Mb/s ability clears both of its bits, so the low byte goes from 5A to
    // 4A; with bit 26 added, W1 is 0x5E5A5A4A.
    expected[1] = 0x5A5A5A4A | (1u << 26);
    EXPECT_EQ(writes(), std::vector<std::string>{blockHex(expected)});
}

// Tests one bit of W1 at a time, for both ports, and expects one member set and the other nineteen
// zero.
TEST_F(SettingsTest, PortsReadEachFlagAlone) {
    for (const PortFlag& flag : kPortFlags) {
        for (unsigned shift : {0u, 8u}) {
            // Either bit of the two-bit 1000 Mb/s ability counts.
            for (uint32_t bits = 1; bits != 0; bits <<= 1) {
                // The loop walks through all 32 bit positions and ends when the shift pushes the
                // bit out and leaves zero. Positions outside the flag's mask are skipped, so most
                // flags run once per port and _1000tx_fd runs twice.
                if ((flag.bitsA & bits) == 0) {
                    continue;
                }
                setBlock({0, bits << shift, 0, 0, 0, 0, 0, 0});
                NerivoAPIPortsSpeed expected{};
                NerivoAPIPortSpeed& port = shift == 0 ? expected.portA : expected.portB;
                port.*flag.field = 1;
                NerivoAPIPortsSpeed read;
                std::memset(&read, 0x55, sizeof read);
                ASSERT_EQ(NerivoAPIGetDevicePortsSpeed(kDevice, &read), 0);
                EXPECT_EQ(fieldsOf(read), fieldsOf(expected)) << flag.name << " shift " << shift << " bits " << bits;
            }
        }
    }
    // Bits outside the port options read as nothing.
    setBlock({~0u, 0xF0F08080, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u});
    NerivoAPIPortsSpeed read;
    std::memset(&read, 0x55, sizeof read);
    ASSERT_EQ(NerivoAPIGetDevicePortsSpeed(kDevice, &read), 0);
    // The planted W1 has just the bits that no option owns, and the other words are all ones, so
    // any non-zero member means a read from the wrong place.
    EXPECT_EQ(fieldsOf(read), fieldsOf(NerivoAPIPortsSpeed{}));
}

// W1 starts as all ones and the record is zero except for one option, so the other options must be
// cleared. The remaining words hold distinct values, which would reveal a word that was lost or
// moved.
TEST_F(SettingsTest, PortsWriteEachFlagAloneAndKeepOtherBits) {
    const Words block = {0x01234567, ~0u, 0x89ABCDEF, 3, 4, 5, 6, 7};
    for (const PortFlag& flag : kPortFlags) {
        for (unsigned shift : {0u, 8u}) {
            setBlock(block);
            emulator().mark();
            NerivoAPIPortsSpeed speed{};
            NerivoAPIPortSpeed& port = shift == 0 ? speed.portA : speed.portB;
            port.*flag.field = 1;
            ASSERT_EQ(NerivoAPISetDevicePortsSpeed(kDevice, &speed), 0);
            Words expected = block;
            // The shift binds tighter than the OR. For _1000tx_fd, port A gives 0xF0F080B0 and
            // port B gives 0xF0F0B080: a write sets both ability bits, though a read accepts
            // either.
            expected[1] = 0xF0F08080 | flag.bitsA << shift;
            EXPECT_EQ(writes(), std::vector<std::string>{blockHex(expected)}) << flag.name << " shift " << shift;
        }
    }
}

// Both setters share one block, so each must merge into the device's current content. If the
// second worked from a copy taken before the first write, the Loopback bit would be lost.
TEST_F(SettingsTest, ReadsAndWritesOnlyOnTheSettingsBlock) {
    // Features then ports, each reading afresh, changes both parts.
    setBlock({0, 0, 0, 0, 0, 0, 0, 0});
    emulator().mark();
    Features features = allOff();
    features.Loopback = 1;
    ASSERT_EQ(NerivoAPISetDeviceFeatures(kDevice, &features), 0);
    NerivoAPIPortsSpeed speed{};
    speed.portB.symmetric_pause = 1;
    ASSERT_EQ(NerivoAPISetDevicePortsSpeed(kDevice, &speed), 0);
    // Loopback is bit 24 of W0. Symmetric pause of port B is 0x10000 << 8, which is bit 24 of W1.
    EXPECT_EQ(deviceBlockHex(), blockHex({1u << 24, 1u << 24, 0, 0, 0, 0, 0, 0}));

    // The wire: the device id alone to read 32 bytes, id and block to write.
    auto reads = emulator().requests(code::ReadSettings);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0]["id"], kDevice);
    EXPECT_EQ(reads[0]["input"], "");
    EXPECT_EQ(reads[0]["capacity"], 32);
    auto written = emulator().requests(code::WriteSettings);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1]["id"], kDevice);
    // A write expects no reply data, hence a capacity of zero.
    EXPECT_EQ(written[1]["capacity"], 0);
    // The two comparisons fix the order read, write, read: the ports call reads only after the
    // features write.
    EXPECT_GT(written[0]["seq"], reads[0]["seq"]);
    EXPECT_GT(reads[1]["seq"], written[0]["seq"]);
}

// A setter needs all 32 bytes to merge into. Writing after a short or failed read would replace
// settings it never saw, so it must stop and return an error or the short length.
TEST_F(SettingsTest, SetWithoutTheWholeBlockWritesNothing) {
    struct Case {
        const char* kind;
        uint32_t size;
        NerivoAPIRet expected;
    };
    const Case cases[] = {
        {"empty", 0, NerivoAPIRet_Failure},  // nothing to merge into
        {"size", 10, 10},                    // a short block comes back as its length
        {"fail", 0, -2},
    };
    const Features features = allOff();
    const NerivoAPIPortsSpeed speed{};
    for (const Case& c : cases) {
        emulator().mark();
        fault(code::ReadSettings, c.kind, c.size);
        EXPECT_EQ(NerivoAPISetDeviceFeatures(kDevice, &features), c.expected) << c.kind;
        // Armed again because the features call has used up the first fault.
        fault(code::ReadSettings, c.kind, c.size);
        EXPECT_EQ(NerivoAPISetDevicePortsSpeed(kDevice, &speed), c.expected) << c.kind;
        EXPECT_TRUE(writes().empty()) << c.kind;
    }

    // A read that returns nothing decodes as an all-zero block.
    fault(code::ReadSettings, "empty");
    Features read;
    std::memset(&read, 0x5A, sizeof read);
    // Reading is more lenient than writing: an empty reply that makes a setter fail gives success
    // and an all-off record here.
    ASSERT_EQ(NerivoAPIGetDeviceFeatures(kDevice, &read), 0);
    EXPECT_EQ(fieldsOf(read), fieldsOf(allOff()));
    fault(code::ReadSettings, "size", 31);
    NerivoAPIPortsSpeed readSpeed;
    // One byte short of the block. The length comes back as the result, so a positive return value
    // is not success; readSpeed is not examined.
    EXPECT_EQ(NerivoAPIGetDevicePortsSpeed(kDevice, &readSpeed), 31);

    fault(code::WriteSettings, "fail");
    // The read succeeds this time and the write fails. A failed write is reported as
    // NerivoAPIRet_Failure, whereas a failed read above came back as the raw -2.
    EXPECT_EQ(NerivoAPISetDeviceFeatures(kDevice, &features), NerivoAPIRet_Failure);
}

// Save and restart each send a single request, with no settings read before it. Restart uses
// device 2 so that an id fixed at 1 would be noticed.
TEST_F(SettingsTest, SaveRestartAndUnknownDevice) {
    emulator().mark();
    EXPECT_EQ(NerivoAPISaveDeviceFeatures(kDevice), 0);
    EXPECT_EQ(NerivoAPIRestartDevice(2), 0);
    auto log = emulator().requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["code"], code::SaveSettings);
    EXPECT_EQ(log[0]["id"], kDevice);
    EXPECT_EQ(log[0]["input"], "");
    EXPECT_EQ(log[1]["code"], code::RestartDevice);
    EXPECT_EQ(log[1]["id"], 2);

    fault(code::SaveSettings, "fail");
    EXPECT_EQ(NerivoAPISaveDeviceFeatures(kDevice), NerivoAPIRet_Failure);
    fault(code::RestartDevice, "fail");
    EXPECT_EQ(NerivoAPIRestartDevice(kDevice), NerivoAPIRet_Failure);

    emulator().mark();
    Features features = allOff();
    NerivoAPIPortsSpeed speed{};
    EXPECT_EQ(NerivoAPIGetDeviceFeatures(77, &features), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPISetDeviceFeatures(77, &features), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIGetDevicePortsSpeed(77, &speed), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPISetDevicePortsSpeed(77, &speed), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPISaveDeviceFeatures(77), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIRestartDevice(77), NerivoAPIRet_NoDevice);
    // An unknown id is turned down inside the library: none of the six calls reaches the device.
    EXPECT_TRUE(emulator().requests().empty());
}

// Guards against a lost update. Each writer changes one bit and leaves the other's alone, so both
// bits can only survive if one read-modify-write finishes before the other reads.
TEST_F(SettingsTest, ConcurrentFeaturesAndPortsWritesKeepBothChanges) {
    setBlock({0, 0, 0, 0, 0, 0, 0, 0});
    Features features = allDontCare();
    features.Loopback = 1;
    NerivoAPIPortsSpeed speed{portAllDontCare(), portAllDontCare()};
    speed.portA.master = 1;

    // A slow write leaves room for the other writer to read the old block
    // unless the two read-modify-writes take turns.
    emulator().control({{"cmd", "fault"}, {"id", kDevice}, {"code", code::WriteSettings}, {"kind", "delay"},
                        {"delay_ms", 200}, {"count", 2}});
    // Starting values other than zero, so a result that was not stored cannot pass for success.
    // Both are read only after the joins.
    NerivoAPIRet featuresResult = -99, portsResult = -99;
    std::thread featuresWriter([&] { featuresResult = NerivoAPISetDeviceFeatures(kDevice, &features); });
    std::thread portsWriter([&] { portsResult = NerivoAPISetDevicePortsSpeed(kDevice, &speed); });
    featuresWriter.join();
    portsWriter.join();
    EXPECT_EQ(featuresResult, 0);
    EXPECT_EQ(portsResult, 0);
    // Loopback is bit 24 of W0 and master of port A is 0x80000, bit 19 of W1. With overlapping
    // updates the later write would carry the old block and clear one of them.
    EXPECT_EQ(deviceBlockHex(), blockHex({1u << 24, 1u << 19, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
