// SFP module decoding: golden records of the emulator's modules, worked out
// by hand from their A0h/A2h bytes with SFF-8472, and the decoder's rules
// one by one on small hand-made pages.

#include "library_fixture.h"
#include "sfp_decoder.h"
#include "sfp_diagnostics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using nerivo::testing::LibraryTest;
using namespace nerivo::detail;

namespace {

using Module = SfpModuleRecord;
using IntMember = std::pair<const char*, int32_t Module::*>;

// Pairs a field's name as text with its pointer to member, so loops can reach the field through
// the pointer and a failed comparison can print which field differed.
#define MEMBER(name) IntMember{#name, &Module::name}
// Plain values.
const IntMember kValueMembers[] = {
    MEMBER(nominalBitrate), MEMBER(bitrateMarginUpper), MEMBER(bitrateMarginLower), MEMBER(encoding),
    MEMBER(rateIdentifier), MEMBER(identifier),         MEMBER(extIdentifier),      MEMBER(connector),
    MEMBER(wavelength),     MEMBER(diagnosticType),     MEMBER(sff8472Compliance),  MEMBER(lengthSmf),
    MEMBER(lengthOm2),      MEMBER(lengthOm1),          MEMBER(lengthCopper),       MEMBER(lengthOm3),
    MEMBER(lossOfSignal),   MEMBER(sonetReachSpecifier),
};
// Inverted flags: 0 declared by the module, 1 not.
const IntMember kDeclaredMembers[] = {
    MEMBER(cooledTransceiver), MEMBER(powerLevel), MEMBER(linearReceiverOutput), MEMBER(rateSelect),
    MEMBER(txDisable), MEMBER(txFault), MEMBER(alarmWarningFlags), MEMBER(softTxDisable), MEMBER(softTxFault),
    MEMBER(softRxLos), MEMBER(softRateSelect), MEMBER(applicationSelect), MEMBER(softRateSelectControl),
    MEMBER(tenGBaseEr), MEMBER(tenGBaseLrm), MEMBER(tenGBaseLr), MEMBER(tenGBaseSr), MEMBER(ib1xSx),
    MEMBER(ib1xLx), MEMBER(ib1xCopperActive), MEMBER(ib1xCopperPassive), MEMBER(oc192ShortReach),
    MEMBER(oc48LongReach), MEMBER(oc48IntermediateReach), MEMBER(oc48ShortReach), MEMBER(oc12LongReach),
    MEMBER(oc12IntermediateReach), MEMBER(oc12ShortReach), MEMBER(oc3LongReach), MEMBER(oc3IntermediateReach),
    MEMBER(oc3ShortReach), MEMBER(basePx), MEMBER(baseBx10), MEMBER(fx100Base), MEMBER(lx100Base),
    MEMBER(t1000Base), MEMBER(cx1000Base), MEMBER(lx1000Base), MEMBER(sx1000Base), MEMBER(esconMmf),
    MEMBER(esconSmf), MEMBER(fcTechSa), MEMBER(fcTechLc), MEMBER(fcTechElInter), MEMBER(fcTechElIntra),
    MEMBER(fcTechSn), MEMBER(fcTechSl), MEMBER(fcTechLl), MEMBER(fcLengthVeryLong), MEMBER(fcLengthShort),
    MEMBER(fcLengthIntermediate), MEMBER(fcLengthLong), MEMBER(fcLengthMedium), MEMBER(activeCable),
    MEMBER(passiveCable), MEMBER(fcMediaTw), MEMBER(fcMediaTp), MEMBER(fcMediaMi), MEMBER(fcMediaTv),
    MEMBER(fcMediaM6), MEMBER(fcMediaM5), MEMBER(fcMediaSm), MEMBER(fcSpeed1600), MEMBER(fcSpeed1200),
    MEMBER(fcSpeed800), MEMBER(fcSpeed400), MEMBER(fcSpeed200), MEMBER(fcSpeed100),
};
#undef MEMBER

// The five quantities in record order: temperature, VCC, TX bias, TX
// power, RX power.
using Five = std::array<float, 5>;

// Expected readings, thresholds and flags word in one initializer. Index q means the same quantity
// in each array, so q = 2 is the TX bias reading and also its four limits. Temperature is in
// degrees C, VCC in V, bias in mA and the powers in mW.
struct Diagnostics {
    Five current;
    Five highAlarm, lowAlarm, highWarning, lowWarning;
    // One bit per condition, with high and low excursions of a quantity merged: bits 0-4 are
    // alarms and 5-9 warnings in the order of Five, and bits 10-12 come from the status byte, A2h
    // byte 110.
    uint32_t flags;
};

// A record whose module declares nothing and measures nothing.
Module nothingDeclared() {
    Module module;
    // Clears the numbers, the text and the terminators in one go, so a golden record has to name
    // just the fields that are not zero.
    std::memset(&module, 0, sizeof module);
    for (const IntMember& member : kDeclaredMembers) {
        // Zero would mean "declared" for these fields, so the cleared record has to be raised to 1
        // here before setDeclared lowers the chosen ones again.
        module.*member.second = 1;
    }
    return module;
}

// N is deduced from the field, so a char[17] takes exactly 16 characters. The value must carry its
// own trailing blanks, because the decoder keeps the padding. A wrong length ends this helper
// before it copies anything, and the test then goes on with the field unchanged.
template <size_t N>
void setText(char (&text)[N], const std::string& value) {
    ASSERT_EQ(value.size(), N - 1);
    std::memcpy(text, value.data(), N - 1);
    text[N - 1] = '\0';
}

// Expects a record from nothingDeclared, where the flags stand at 1. On a record that is all zero
// the call would change nothing.
void setDeclared(Module& module, std::initializer_list<int32_t Module::*> members) {
    for (auto member : members) {
        module.*member = 0;
    }
}

// Spreads the arrays over the record, where the readings are five separate fields but the
// thresholds are arrays. The pointer list must keep the order of Five, or a reading would be
// paired with another quantity's limits.
void setDiagnostics(Module& module, const Diagnostics& d) {
    float* current[5] = {&module.temperature, &module.vcc, &module.txBias, &module.txPower, &module.rxPower};
    for (size_t q = 0; q < 5; ++q) {
        *current[q] = d.current[q];
        module.highAlarm[q] = d.highAlarm[q];
        module.lowAlarm[q] = d.lowAlarm[q];
        module.highWarning[q] = d.highWarning[q];
        module.lowWarning[q] = d.lowWarning[q];
    }
    module.flags = d.flags;
}

// Takes all N bytes including the terminator instead of stopping at the first zero byte, so a lost
// terminator or stray bytes behind an early one make the comparison fail.
template <size_t N>
std::string wholeText(const char (&text)[N]) {
    return std::string(text, N);
}

// Compares with EXPECT throughout, so one run reports all differing fields. A new record field is
// covered after it is added to kValueMembers or kDeclaredMembers, or given a line of its own here.
void expectSameModule(const Module& actual, const Module& expected) {
    EXPECT_EQ(actual.present, expected.present);
    EXPECT_EQ(wholeText(actual.vendorName), wholeText(expected.vendorName));
    EXPECT_EQ(actual.vendorOui, expected.vendorOui);
    EXPECT_EQ(wholeText(actual.partNumber), wholeText(expected.partNumber));
    EXPECT_EQ(wholeText(actual.revision), wholeText(expected.revision));
    EXPECT_EQ(wholeText(actual.dateCode), wholeText(expected.dateCode));
    EXPECT_EQ(wholeText(actual.serialNumber), wholeText(expected.serialNumber));
    for (const IntMember& member : kValueMembers) {
        EXPECT_EQ(actual.*member.second, expected.*member.second) << member.first;
    }
    for (const IntMember& member : kDeclaredMembers) {
        EXPECT_EQ(actual.*member.second, expected.*member.second) << member.first;
    }
    // Same order as in setDiagnostics, so the number in a failure message is the index into Five:
    // "measurement 3" is TX power.
    const float Module::*current[] = {&Module::temperature, &Module::vcc, &Module::txBias, &Module::txPower,
                                      &Module::rxPower};
    for (size_t q = 0; q < 5; ++q) {
        // Tolerates a few units in the last place, since the expected decimals such as 3.2884f and
        // the decoder's scaled result may round differently.
        EXPECT_FLOAT_EQ(actual.*current[q], expected.*current[q]) << "measurement " << q;
        EXPECT_FLOAT_EQ(actual.highAlarm[q], expected.highAlarm[q]) << "high alarm " << q;
        EXPECT_FLOAT_EQ(actual.lowAlarm[q], expected.lowAlarm[q]) << "low alarm " << q;
        EXPECT_FLOAT_EQ(actual.highWarning[q], expected.highWarning[q]) << "high warning " << q;
        EXPECT_FLOAT_EQ(actual.lowWarning[q], expected.lowWarning[q]) << "low warning " << q;
    }
    EXPECT_EQ(actual.flags, expected.flags);
}

// 850 nm 10GBASE-SR, internal calibration, alarm/warning flags and soft
// controls.
Module goldenShortReach() {
    Module m = nothingDeclared();
    m.present = 1;
    setText(m.vendorName, "ORDALE OPTICS   ");
    m.vendorOui = 0xACDE48;
    setText(m.partNumber, "OX-SR10-85      ");
    setText(m.revision, "A1  ");
    setText(m.dateCode, "08-17-2021 01");
    setText(m.serialNumber, "OS10SR2108170042");
    m.identifier = 3;
    m.extIdentifier = 4;
    m.connector = 7;
    m.encoding = 6;
    m.nominalBitrate = 103;
    m.wavelength = 850;
    m.diagnosticType = 0;  // internal, average power
    m.sff8472Compliance = 8;
    // OM lengths are in metres from bytes that count tens, so 8, 3 and 30 in the page become 80,
    // 30 and 300.
    m.lengthOm2 = 80;
    m.lengthOm1 = 30;
    m.lengthOm3 = 300;
    // 0 means the loss-of-signal output is implemented with normal polarity. The value follows
    // bits 1 and 2 of A0h byte 65.
    m.lossOfSignal = 0;
    // 7 is the "not specified" result, which a module without any SONET reach code gets.
    m.sonetReachSpecifier = 7;
    setDeclared(m, {&Module::tenGBaseSr, &Module::txDisable, &Module::txFault, &Module::alarmWarningFlags,
                    &Module::softTxDisable, &Module::softTxFault, &Module::softRxLos});
    // Raw 0x1F80 / 256, 32884 x 100 uV, 3900 x 2 uA, 6666 and 5000 x 0.1 uW.
    setDiagnostics(m, {{31.5f, 3.2884f, 7.8f, 0.6666f, 0.5f},
                       {75.0f, 3.63f, 12.0f, 1.2589f, 1.2589f},
                       {-5.0f, 2.97f, 2.0f, 0.3162f, 0.01f},
                       {70.0f, 3.465f, 10.0f, 1.0f, 1.0f},
                       {0.0f, 3.135f, 3.0f, 0.3981f, 0.0158f},
                       0});
    return m;
}

// Copper 1000BASE-T: no diagnostics, so A2h's 0xFF bytes mean nothing.
Module goldenCopper() {
    Module m = nothingDeclared();
    m.present = 1;
    setText(m.vendorName, "TARNWELL NETWORK");
    m.vendorOui = 0;
    setText(m.partNumber, "TW-1000T-RJ45   ");
    setText(m.revision, "1.0 ");
    // The batch code is blank here. Its two blanks and the separator in front of them stay, which
    // keeps the text at 13 characters.
    setText(m.dateCode, "11-04-2023   ");
    setText(m.serialNumber, "TW1T231104001786");
    m.identifier = 3;
    m.extIdentifier = 4;
    m.connector = 0x22;
    m.encoding = 1;
    m.nominalBitrate = 13;
    // 4 stands for no diagnostics. The readings, thresholds and flags therefore keep the zeros
    // from nothingDeclared, whatever A2h holds.
    m.diagnosticType = 4;
    // Copper length is counted in single metres, unlike the OM lengths, so the byte value is used
    // unscaled.
    m.lengthCopper = 100;
    m.lossOfSignal = 1;
    m.sonetReachSpecifier = 7;
    setDeclared(m, {&Module::t1000Base, &Module::txDisable});
    return m;
}

// 1550 nm 80 km multi-rate module, external calibration:
//   T = (256/256) raw/256 + (-2560)/256          (degrees C)
//   V = (256/256) raw/10000 + 200/10000          (V)
//   I = (288/256) raw/500 + (-200)/500           (mA)
//   TX = (240/256) raw/10000 + 100/10000         (mW)
//   RX = (2^-20 raw^2 + 0.875 raw + 12.5)/10000  (mW)
Module goldenLongReachExternal() {
    Module m = nothingDeclared();
    m.present = 1;
    setText(m.vendorName, "KESTREL PHOTONIC");
    m.vendorOui = 0x024E91;
    setText(m.partNumber, "KP-LR80-1550    ");
    setText(m.revision, "B   ");
    setText(m.dateCode, "06-12-2019 C3");
    setText(m.serialNumber, "KP80LR1906120335");
    m.identifier = 3;
    m.extIdentifier = 4;
    m.connector = 7;
    m.encoding = 1;
    m.nominalBitrate = 25;
    m.bitrateMarginUpper = 5;
    m.bitrateMarginLower = 80;
    m.wavelength = 1550;
    m.diagnosticType = 2;  // external, average power
    m.sff8472Compliance = 3;
    m.lengthSmf = 80000;  // byte 15 0xFF, byte 14 80 km
    m.lossOfSignal = 2;   // inverted signal
    // The long-reach bit is set in byte 4 together with bit 3 but not bit 4, as in the 0x0C case
    // of the SonetReachSpecifier test, which gives 5.
    m.sonetReachSpecifier = 5;  // long reach, specifier bits 0 1
    setDeclared(m, {&Module::oc48LongReach, &Module::lx1000Base, &Module::fcLengthVeryLong, &Module::fcTechLc,
                    &Module::fcTechLl, &Module::fcMediaSm, &Module::fcSpeed200, &Module::fcSpeed100,
                    &Module::powerLevel, &Module::txDisable, &Module::txFault, &Module::alarmWarningFlags});
    // The raw RX reading is 4000: 2^-20 x 16000000 = 15.2587890625, plus 3500, plus 12.5, is
    // 3527.7587890625 tenths of a microwatt, or 0.35277587890625 mW. The limits go through the
    // same formulas. The flags agree with the numbers: bias 19.85 lies above its high warning
    // 18.725 but below its alarm 33.35, and TX power 0.76 lies below its low warning 0.9475 but
    // above its alarm 0.47875.
    setDiagnostics(m, {{35.25f, 3.27f, 19.85f, 0.76f, 0.35277587890625f},
                       {85.0f, 3.63f, 33.35f, 2.8225f, 2.7120806884765625f},
                       {-40.0f, 2.97f, 1.85f, 0.47875f, 0.005625238418579102f},
                       {80.0f, 3.465f, 18.725f, 2.35375f, 1.78939697265625f},
                       {-35.0f, 3.135f, 4.1f, 0.9475f, 0.01000095367431640625f},
                       0x180});  // bias high warning (bit 7), TX power low warning (bit 8)
    return m;
}

// An empty cage reads 0xFF throughout.
Module goldenEmptyCage() {
    Module m;
    // Starts from plain zeros and not from nothingDeclared: a page of 0xFF has each flag bit set,
    // so all inverted flags must read 0, declared.
    std::memset(&m, 0, sizeof m);
    m.present = 0;
    setText(m.vendorName, std::string(16, '\xFF'));
    m.vendorOui = 0xFFFFFF;
    setText(m.partNumber, std::string(16, '\xFF'));
    setText(m.revision, std::string(4, '\xFF'));
    // The hyphens, the blank and the century "20" are supplied by the decoder, so they appear even
    // between unreadable bytes. In this literal they also end the hex escapes before them.
    setText(m.dateCode, "\xFF\xFF-\xFF\xFF-20\xFF\xFF \xFF\xFF");
    setText(m.serialNumber, std::string(16, '\xFF'));
    for (const IntMember& member : kValueMembers) {
        // A plain one-byte field shows its byte as it is. The lines below replace the values of
        // fields that are wider or are interpreted.
        m.*member.second = 255;
    }
    m.wavelength = 65535;
    // 0xFF in byte 92 has the "implemented" bit and both calibration bits set. Internal
    // calibration takes precedence, and the average-power bit then makes the type 0.
    m.diagnosticType = 0;
    // -2 is the result for both single-mode length bytes at 0xFF. The other lengths have one byte
    // each, and 0xFF there gives -1.
    m.lengthSmf = -2;
    m.lengthOm2 = m.lengthOm1 = m.lengthCopper = m.lengthOm3 = -1;
    // Bits 1 and 2 of the options byte are both set, and the inverted-polarity bit wins.
    m.lossOfSignal = 2;
    m.sonetReachSpecifier = 7;  // every reach code with specifier 1 1
    // Temperature is signed, so raw 0xFFFF is -1 and gives -1/256. The other four are unsigned:
    // 65535 x 100 uV = 6.5535 V, x 2 uA = 131.07 mA and x 0.1 uW = 6.5535 mW.
    const Five all = {-1.0f / 256, 6.5535f, 131.07f, 6.5535f, 6.5535f};
    // All thirteen flag bits, 0 to 12, are set.
    setDiagnostics(m, {all, all, all, all, all, 0x1FFF});
    return m;
}

// Fetches records through the public link-status call, so these tests cover the whole way from the
// emulator's pages to the caller's structure.
class SfpGoldenTest : public LibraryTest {
protected:
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. If
    // the call fails, the test still gets a value-initialized record and reports the mismatches.
    // The caller owns the returned record.
    std::unique_ptr<NerivoAPILinkStatus> linkStatus(uint32_t id) {
        auto status = std::make_unique<NerivoAPILinkStatus>();
        EXPECT_EQ(NerivoAPIGetLinkStatus(id, status.get()), 0);
        EXPECT_EQ(status->sfpValid, 1);
        return status;
    }
};

TEST_F(SfpGoldenTest, ShortReachAndExternallyCalibratedLongReach) {
    // This device is part of the emulator's standard set, so the golden records depend on the
    // modules configured there for its two ports.
    auto status = linkStatus(2);
    {
        SCOPED_TRACE("port A: 10GBASE-SR");
        expectSameModule(status->sfp[0], goldenShortReach());
    }
    {
        SCOPED_TRACE("port B: long reach, external calibration");
        expectSameModule(status->sfp[1], goldenLongReachExternal());
    }
}

TEST_F(SfpGoldenTest, CopperModuleAndEmptyCage) {
    // The module list is in port order, so the first entry lands in sfp[0] and the second in
    // sfp[1].
    uint32_t id = plugDevice({{"model", "0x4F"}, {"gps", false}, {"sfp_modules", {"1000base-t", "empty"}}});
    auto status = linkStatus(id);
    {
        SCOPED_TRACE("port A: 1000BASE-T");
        expectSameModule(status->sfp[0], goldenCopper());
    }
    {
        SCOPED_TRACE("port B: empty cage");
        expectSameModule(status->sfp[1], goldenEmptyCage());
        const Module& empty = status->sfp[1];
        // With text bytes of 0xFF throughout, the zero behind them cannot come from the page.
        // These checks name the field that lost its terminator.
        EXPECT_EQ(empty.vendorName[16], '\0');
        EXPECT_EQ(empty.partNumber[16], '\0');
        EXPECT_EQ(empty.revision[4], '\0');
        EXPECT_EQ(empty.dateCode[13], '\0');
        EXPECT_EQ(empty.serialNumber[16], '\0');
    }
}

// Pages for the rule tests: a module present, declaring diagnostics per
// `type` and alarm/warning flags.
SfpPortPages pagesWithDiagnostics(uint8_t type, uint8_t enhancedOptions = 0x80) {
    // The rule tests set just the bytes they need and rely on the others being zero in a new
    // SfpPortPages.
    SfpPortPages pages;
    pages.presence = 1;
    pages.a0[92] = type;
    pages.a0[93] = enhancedOptions;
    return pages;
}

// Writes to the A2h page, high byte first: 0x1900 at offset 96 becomes 0x19, 0x00. The caller must
// keep offset + 1 inside the page.
void putBE16(SfpPortPages& pages, size_t offset, uint16_t value) {
    pages.a2[offset] = static_cast<uint8_t>(value >> 8);
    pages.a2[offset + 1] = static_cast<uint8_t>(value);
}

// Copies the float's bit pattern and stores its upper half first, so the page content does not
// depend on the host's byte order. 1.0f is 0x3F800000 and becomes 3F 80 00 00.
void putBEFloat(SfpPortPages& pages, size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    putBE16(pages, offset, static_cast<uint16_t>(bits >> 16));
    putBE16(pages, offset + 2, static_cast<uint16_t>(bits));
}

TEST(SfpDecoder, LengthsAndTheirSpecialValues) {
    struct Case {
        // The first six members are A0h bytes 14 to 19 in page order. The km byte decides the
        // single-mode length when it is not zero, otherwise the byte in hundreds of metres does:
        // 0x14 is 20, giving 2000 m.
        uint8_t km, hundredMetres, om2, om1, copper, om3;
        int32_t smf, expectedOm2, expectedOm1, expectedCopper, expectedOm3;
    };
    const Case cases[] = {
        {0, 0x14, 0, 0, 0, 0, 2000, 0, 0, 0, 0},
        {0, 0xFF, 0, 0, 0, 0, -1, 0, 0, 0, 0},           // longer, but by how much is not given
        {0xFF, 0xFF, 0, 0, 0, 0, -2, 0, 0, 0, 0},        // beyond both bytes
        {40, 0xFF, 0, 0, 0, 0, 40000, 0, 0, 0, 0},
        {10, 100, 0xFE, 0xFE, 0xFE, 0xFE, 10000, 2540, 2540, 254, 2540},
        {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SfpPortPages pages;
        pages.a0[14] = c.km;
        pages.a0[15] = c.hundredMetres;
        pages.a0[16] = c.om2;
        pages.a0[17] = c.om1;
        pages.a0[18] = c.copper;
        pages.a0[19] = c.om3;
        const Module module = decodeSfpModule(pages);
        // The casts make the bytes print as numbers, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(module.lengthSmf, c.smf) << int(c.km) << "/" << int(c.hundredMetres);
        EXPECT_EQ(module.lengthOm2, c.expectedOm2);
        EXPECT_EQ(module.lengthOm1, c.expectedOm1);
        EXPECT_EQ(module.lengthCopper, c.expectedCopper);
        EXPECT_EQ(module.lengthOm3, c.expectedOm3);
    }
}

TEST(SfpDecoder, DateCodeIsMonthDayYearThenBatch) {
    SfpPortPages pages;
    // Copies eight characters without the terminator: year 19, month 02, day 15 and batch AB,
    // which the decoder reorders and extends with the century.
    std::memcpy(&pages.a0[84], "190215AB", 8);
    EXPECT_STREQ(decodeSfpModule(pages).dateCode, "02-15-2019 AB");
}

// Where each inverted flag sits in A0h: byte and bit.
struct DeclaredBit {
    const char* name;
    int32_t Module::*member;
    int byte;
    int bit;
};
// Uses one token for both the printed name and the member pointer, so the two cannot drift apart
// within a row.
#define BIT(name, byte, bit) DeclaredBit{#name, &Module::name, byte, bit}
const DeclaredBit kDeclaredBits[] = {
    BIT(tenGBaseEr, 3, 7), BIT(tenGBaseLrm, 3, 6), BIT(tenGBaseLr, 3, 5), BIT(tenGBaseSr, 3, 4),
    BIT(ib1xSx, 3, 3), BIT(ib1xLx, 3, 2), BIT(ib1xCopperActive, 3, 1), BIT(ib1xCopperPassive, 3, 0),
    BIT(esconMmf, 4, 7), BIT(esconSmf, 4, 6), BIT(oc192ShortReach, 4, 5), BIT(oc48LongReach, 4, 2),
    BIT(oc48IntermediateReach, 4, 1), BIT(oc48ShortReach, 4, 0),
    BIT(oc12LongReach, 5, 6), BIT(oc12IntermediateReach, 5, 5), BIT(oc12ShortReach, 5, 4),
    BIT(oc3LongReach, 5, 2), BIT(oc3IntermediateReach, 5, 1), BIT(oc3ShortReach, 5, 0),
    BIT(basePx, 6, 7), BIT(baseBx10, 6, 6), BIT(fx100Base, 6, 5), BIT(lx100Base, 6, 4),
    BIT(t1000Base, 6, 3), BIT(cx1000Base, 6, 2), BIT(lx1000Base, 6, 1), BIT(sx1000Base, 6, 0),
    BIT(fcLengthVeryLong, 7, 7), BIT(fcLengthShort, 7, 6), BIT(fcLengthIntermediate, 7, 5),
    BIT(fcLengthLong, 7, 4), BIT(fcLengthMedium, 7, 3), BIT(fcTechSa, 7, 2), BIT(fcTechLc, 7, 1),
    BIT(fcTechElInter, 7, 0),
    BIT(fcTechElIntra, 8, 7), BIT(fcTechSn, 8, 6), BIT(fcTechSl, 8, 5), BIT(fcTechLl, 8, 4),
    BIT(activeCable, 8, 3), BIT(passiveCable, 8, 2),
    BIT(fcMediaTw, 9, 7), BIT(fcMediaTp, 9, 6), BIT(fcMediaMi, 9, 5), BIT(fcMediaTv, 9, 4),
    BIT(fcMediaM6, 9, 3), BIT(fcMediaM5, 9, 2), BIT(fcMediaSm, 9, 0),
    BIT(fcSpeed1200, 10, 7), BIT(fcSpeed800, 10, 6), BIT(fcSpeed1600, 10, 5), BIT(fcSpeed400, 10, 4),
    BIT(fcSpeed200, 10, 2), BIT(fcSpeed100, 10, 0),
    BIT(cooledTransceiver, 64, 2), BIT(powerLevel, 64, 1), BIT(linearReceiverOutput, 64, 0),
    BIT(rateSelect, 65, 5), BIT(txDisable, 65, 4), BIT(txFault, 65, 3),
    BIT(alarmWarningFlags, 93, 7), BIT(softTxDisable, 93, 6), BIT(softTxFault, 93, 5), BIT(softRxLos, 93, 4),
    BIT(softRateSelect, 93, 3), BIT(applicationSelect, 93, 2), BIT(softRateSelectControl, 93, 1),
};
#undef BIT

TEST(SfpDecoder, EachInvertedFlagReadsItsOwnBit) {
    // Catches a flag added to one table and forgotten in the other. Equal sizes do not prove equal
    // contents, so both tables still have to be edited together.
    static_assert(std::size(kDeclaredBits) == std::size(kDeclaredMembers));
    for (const DeclaredBit& set : kDeclaredBits) {
        SfpPortPages pages;
        // With a single bit set in an otherwise zero page, a decoder that reads the wrong byte or
        // bit leaves the wanted flag at 1 or clears another one, and the inner loop names both
        // flags.
        pages.a0[set.byte] = static_cast<uint8_t>(1u << set.bit);
        const Module module = decodeSfpModule(pages);
        for (const DeclaredBit& other : kDeclaredBits) {
            EXPECT_EQ(module.*other.member, other.member == set.member ? 0 : 1)
                << other.name << " with only " << set.name << " (byte " << set.byte << " bit " << set.bit << ") set";
        }
    }
}

TEST(SfpDecoder, LossOfSignalSupport) {
    // Bit 2 means inverted polarity and gives 2 even without bit 1. Bit 1 alone gives 0. 0xF9 has
    // all bits but these two and gives 1, so the other options must not matter.
    const std::pair<uint8_t, int32_t> cases[] = {{0x06, 2}, {0x04, 2}, {0x02, 0}, {0x00, 1}, {0xF9, 1}};
    for (auto [options, expected] : cases) {
        SfpPortPages pages;
        pages.a0[65] = options;
        EXPECT_EQ(decodeSfpModule(pages).lossOfSignal, expected) << std::hex << int(options);
    }
}

TEST(SfpDecoder, DiagnosticTypeFromByte92) {
    // Bit 6 must be set, and then bit 5 (internal) is looked at before bit 4 (external). Bit 3,
    // average power, lowers the result by one: 0x60 gives 1 and 0x68 gives 0. 0x48 claims
    // diagnostics without a calibration method and counts as none.
    const std::pair<uint8_t, int32_t> cases[] = {
        {0x00, 4}, {0x20, 4}, {0x40, 4}, {0x68, 0}, {0x60, 1}, {0x58, 2},
        {0x50, 3}, {0x78, 0}, {0x70, 1}, {0xBF, 4}, {0x48, 4},
    };
    for (auto [byte92, expected] : cases) {
        EXPECT_EQ(diagnosticTypeOf(byte92), expected) << std::hex << int(byte92);
    }
}

TEST(SfpDecoder, SonetReachSpecifier) {
    // Byte 4 carries reach codes in its low bits and the two specifier bits in 0x10 and 0x08. Byte
    // 5 adds further reach codes, which use the same specifier bits from byte 4.
    struct Case {
        uint8_t byte4, byte5;
        int32_t expected;
    };
    // The same specifier means different things per reach: 0x10 gives 1 for short, 2 for
    // intermediate and 4 for long. A combination that the reach does not define gives 7, such as
    // long reach with neither bit set.
    const Case cases[] = {
        {0x01, 0x00, 0}, {0x11, 0x00, 1}, {0x09, 0x00, 7}, {0x00, 0x10, 0}, {0x20, 0x01, 0},  // short reach
        {0x12, 0x00, 2}, {0x0A, 0x00, 3}, {0x02, 0x00, 7}, {0x10, 0x20, 2}, {0x08, 0x02, 3},  // intermediate
        {0x14, 0x00, 4}, {0x0C, 0x00, 5}, {0x1C, 0x00, 6}, {0x00, 0x40, 7}, {0x08, 0x04, 5},  // long reach
        {0x18, 0x00, 7}, {0x00, 0x00, 7},
        {0x13, 0x00, 1},  // short reach wins over intermediate
    };
    for (const Case& c : cases) {
        SfpPortPages pages;
        pages.a0[4] = c.byte4;
        pages.a0[5] = c.byte5;
        EXPECT_EQ(decodeSfpModule(pages).sonetReachSpecifier, c.expected)
            << std::hex << int(c.byte4) << " " << int(c.byte5);
    }
}

TEST(SfpDecoder, FlagsWordFromAlarmWarningAndStatusBits) {
    struct Case {
        size_t byte;
        uint8_t bits;
        uint32_t flag;
    };
    // Each quantity has a high and a low bit side by side, and either one raises the same flag.
    // The rows expecting 0 set the remaining bits of a byte, such as 0x79 in byte 110, to prove
    // that they are ignored.
    const Case cases[] = {
        {112, 0x80, 1u << 0}, {112, 0x40, 1u << 0}, {112, 0x20, 1u << 1}, {112, 0x10, 1u << 1},
        {112, 0x08, 1u << 2}, {112, 0x04, 1u << 2}, {112, 0x02, 1u << 3}, {112, 0x01, 1u << 3},
        {113, 0x80, 1u << 4}, {113, 0x40, 1u << 4}, {113, 0x3F, 0},
        {116, 0xC0, 1u << 5}, {116, 0x30, 1u << 6}, {116, 0x0C, 1u << 7}, {116, 0x03, 1u << 8},
        {117, 0x40, 1u << 9}, {117, 0x3F, 0},
        {110, 0x80, 1u << 10}, {110, 0x04, 1u << 11}, {110, 0x02, 1u << 12}, {110, 0x79, 0},
    };
    for (const Case& c : cases) {
        // Starts from a fresh page for each row with diagnostics and the alarm/warning option
        // declared. Without that option the alarm and warning bits would be ignored.
        SfpPortPages pages = pagesWithDiagnostics(0x68);
        pages.a2[c.byte] = c.bits;
        EXPECT_EQ(decodeSfpModule(pages).flags, c.flag) << c.byte << " " << std::hex << int(c.bits);
    }
}

TEST(SfpDecoder, ThresholdsAndFlagsNeedTheirOption) {
    SfpPortPages pages = pagesWithDiagnostics(0x68, 0x70);  // soft controls, no alarm/warning flags
    // The temperature high alarm, 0x5000 / 256 = 80 degrees. The live reading on the next line is
    // 0x1900 / 256 = 25 degrees.
    putBE16(pages, 0, 0x5000);
    putBE16(pages, 96, 0x1900);
    pages.a2[112] = 0xFF;
    Module module = decodeSfpModule(pages);
    // The live reading depends on byte 92 alone, so it is decoded although thresholds and flags
    // stay zero without the option bit.
    EXPECT_FLOAT_EQ(module.temperature, 25.0f);
    EXPECT_EQ(module.highAlarm[0], 0.0f);
    EXPECT_EQ(module.flags, 0u);
    EXPECT_EQ(module.alarmWarningFlags, 1);

    pages.a0[93] = 0x80;
    module = decodeSfpModule(pages);
    EXPECT_FLOAT_EQ(module.highAlarm[0], 80.0f);
    // Byte 112 holds the alarm pairs of the first four quantities, so 0xFF raises bits 0 to 3.
    EXPECT_EQ(module.flags, 0x0Fu);

    // No diagnostics: nothing of A2h is read.
    pages.a0[92] = 0x28;  // calibration bits without the "implemented" bit
    module = decodeSfpModule(pages);
    EXPECT_EQ(module.temperature, 0.0f);
    EXPECT_EQ(module.highAlarm[0], 0.0f);
    EXPECT_EQ(module.flags, 0u);
}

TEST(SfpDecoder, InternalCalibration) {
    SfpPortPages pages = pagesWithDiagnostics(0x68);
    // Temperature 0xFF00 is -256 as a signed value, giving -1.0 degree. The last entry, 65535,
    // would turn negative if power were read as signed too. 12345 x 2 uA is 24.69 mA.
    const uint16_t raw[5] = {0xFF00, 33000, 12345, 1, 65535};
    for (size_t q = 0; q < 5; ++q) {
        // Live readings are consecutive words from byte 96. Thresholds take four words per
        // quantity from byte 0, with the low warning last, so the bias low warning sits at 8 x 2 +
        // 6 = 22.
        putBE16(pages, 96 + 2 * q, raw[q]);
        putBE16(pages, 8 * q + 6, raw[q]);  // low warning
    }
    const Module module = decodeSfpModule(pages);
    EXPECT_FLOAT_EQ(module.temperature, -1.0f);
    EXPECT_FLOAT_EQ(module.vcc, 3.3f);
    EXPECT_FLOAT_EQ(module.txBias, 24.69f);
    EXPECT_FLOAT_EQ(module.txPower, 0.0001f);
    EXPECT_FLOAT_EQ(module.rxPower, 6.5535f);
    EXPECT_FLOAT_EQ(module.lowWarning[0], -1.0f);
    EXPECT_FLOAT_EQ(module.lowWarning[2], 24.69f);
}

TEST(SfpDecoder, ExternalCalibrationWithUnitConstantsMatchesInternal) {
    SfpPortPages internal = pagesWithDiagnostics(0x68);
    SfpPortPages external = pagesWithDiagnostics(0x58);
    const uint16_t raw[5] = {0xE680, 31234, 4321, 7777, 2222};
    for (SfpPortPages* pages : {&internal, &external}) {
        for (size_t q = 0; q < 5; ++q) {
            putBE16(*pages, 96 + 2 * q, raw[q]);
            putBE16(*pages, 8 * q, raw[q]);  // high alarm
        }
    }
    // RX power has no slope and offset but a polynomial, so its neutral setting is a linear
    // coefficient of 1 with the others at 0.
    putBEFloat(external, 68, 1.0f);  // P1; P0, P2-P4 stay 0
    for (size_t slope : {76, 80, 84, 88}) {
        // Slopes are fixed point with eight fraction bits, so 256 means 1.0. The offset words are
        // left at zero.
        putBE16(external, slope, 256);
    }
    const Module a = decodeSfpModule(internal);
    const Module b = decodeSfpModule(external);
    EXPECT_EQ(b.diagnosticType, 2);
    // Compared exactly and not with a tolerance: with neutral constants, external calibration must
    // give the same float as the internal path, bit for bit.
    EXPECT_EQ(a.temperature, b.temperature);
    EXPECT_EQ(a.vcc, b.vcc);
    EXPECT_EQ(a.txBias, b.txBias);
    EXPECT_EQ(a.txPower, b.txPower);
    EXPECT_EQ(a.rxPower, b.rxPower);
    for (size_t q = 0; q < 5; ++q) {
        EXPECT_EQ(a.highAlarm[q], b.highAlarm[q]) << q;
    }
    EXPECT_FLOAT_EQ(a.temperature, -25.5f);
}

TEST(SfpDecoder, ExternalReceivePowerIsAPolynomialInTheRawReading) {
    // Bit 3 is clear, so the type is 3 and not 2.
    SfpPortPages pages = pagesWithDiagnostics(0x50);  // external, OMA
    putBEFloat(pages, 56, 1.0e-9f);  // P4
    putBEFloat(pages, 60, 0.0f);     // P3
    putBEFloat(pages, 64, 0.0f);     // P2
    putBEFloat(pages, 68, 2.0f);     // P1
    putBEFloat(pages, 72, 10.0f);    // P0, in 0.1 uW
    // Offset 104 is the live RX power word, 96 + 2 x 4. With raw 1000 the P4 term is 1000 and the
    // P1 term 2000, so both weigh visibly in the sum of 3010.
    putBE16(pages, 104, 1000);
    putBE16(pages, 34, 0);           // RX low alarm: P0 alone
    const Module module = decodeSfpModule(pages);
    EXPECT_EQ(module.diagnosticType, 3);
    // (1e-9 * 1000^4 + 2 * 1000 + 10) / 10000 mW
    EXPECT_FLOAT_EQ(module.rxPower, 0.301f);
    // A raw value of 0 removes all terms but P0, leaving 10 x 0.1 uW = 0.001 mW. It also shows
    // that thresholds are calibrated like live readings.
    EXPECT_FLOAT_EQ(module.lowAlarm[4], 0.001f);
}

TEST(SfpDecoder, BigEndianFloat) {
    const uint8_t one_and_half[4] = {0x3F, 0xC0, 0x00, 0x00};
    const uint8_t minus_twelve_and_half[4] = {0xC1, 0x48, 0x00, 0x00};
    // Exact comparison is right here, since both values are exactly representable and decoding
    // only reorders bytes.
    EXPECT_EQ(decodeBigEndianFloat(one_and_half), 1.5f);
    EXPECT_EQ(decodeBigEndianFloat(minus_twelve_and_half), -12.5f);
}

TEST(SfpDecoder, ReplySplitsIntoPorts) {
    // Both A0h blocks come first, each behind its presence byte, then both A2h blocks, each behind
    // one header byte. An A0h block is 128 bytes and an A2h block 120. Different markers at the
    // first and last byte of each block expose an offset or length that is off by one.
    uint8_t reply[kSfpReplySize] = {};
    reply[0] = 1;      // port A presence
    reply[1] = 0xA0;   // port A A0h byte 0
    reply[128] = 0xA1; // port A A0h byte 127
    reply[129] = 2;    // port B presence
    reply[130] = 0xB0;
    reply[257] = 0xB1;
    reply[258] = 0xEE;  // header, not part of A2h
    reply[259] = 0xA2;
    reply[378] = 0xA3;
    reply[379] = 0xEE;
    reply[380] = 0xB2;
    reply[499] = 0xB3;
    const auto ports = splitSfpReply(reply);
    EXPECT_EQ(ports[0].presence, 1);
    EXPECT_EQ(ports[0].a0.front(), 0xA0);
    EXPECT_EQ(ports[0].a0.back(), 0xA1);
    EXPECT_EQ(ports[0].a2.front(), 0xA2);
    EXPECT_EQ(ports[0].a2.back(), 0xA3);
    EXPECT_EQ(ports[1].presence, 2);
    EXPECT_EQ(ports[1].a0.front(), 0xB0);
    EXPECT_EQ(ports[1].a0.back(), 0xB1);
    EXPECT_EQ(ports[1].a2.front(), 0xB2);
    EXPECT_EQ(ports[1].a2.back(), 0xB3);
    // The presence byte is 2 here but the record says 1: a nonzero value is reduced to a plain
    // flag.
    EXPECT_EQ(decodeSfpModule(ports[1]).present, 1);
}

}  // namespace
