#include "sfp_decoder.h"

#include "byte_codec.h"
#include "sfp_diagnostics.h"

#include <cstdio>
#include <cstring>

namespace nerivo::detail {

namespace {

using Module = SfpModuleRecord;

// Reply layout.
constexpr size_t kPortAPresence = 0, kPortAA0 = 1;
constexpr size_t kPortBPresence = 129, kPortBA0 = 130;
constexpr size_t kPortAA2 = 259;  // after its diagnostics header byte at 258
constexpr size_t kPortBA2 = 380;  // after its header byte at 379
static_assert(kPortBA2 + kSfpA2Size == kSfpReplySize);

// Option and compliance bits the record reports inverted: 0 when the module
// sets the bit, 1 when it does not.
struct DeclaredBit {
    int32_t Module::*member;
    uint8_t byte;
    uint8_t bit;
};

constexpr DeclaredBit kDeclaredBits[] = {
    // options
    {&Module::cooledTransceiver, 64, 2}, {&Module::powerLevel, 64, 1}, {&Module::linearReceiverOutput, 64, 0},
    {&Module::rateSelect, 65, 5}, {&Module::txDisable, 65, 4}, {&Module::txFault, 65, 3},
    // enhanced options
    {&Module::alarmWarningFlags, 93, 7}, {&Module::softTxDisable, 93, 6}, {&Module::softTxFault, 93, 5},
    {&Module::softRxLos, 93, 4}, {&Module::softRateSelect, 93, 3}, {&Module::applicationSelect, 93, 2},
    {&Module::softRateSelectControl, 93, 1},
    // 10G Ethernet and InfiniBand
    {&Module::tenGBaseEr, 3, 7}, {&Module::tenGBaseLrm, 3, 6}, {&Module::tenGBaseLr, 3, 5},
    {&Module::tenGBaseSr, 3, 4}, {&Module::ib1xSx, 3, 3}, {&Module::ib1xLx, 3, 2},
    {&Module::ib1xCopperActive, 3, 1}, {&Module::ib1xCopperPassive, 3, 0},
    // ESCON and SONET
    {&Module::esconMmf, 4, 7}, {&Module::esconSmf, 4, 6},
    {&Module::oc192ShortReach, 4, 5}, {&Module::oc48LongReach, 4, 2},
    {&Module::oc48IntermediateReach, 4, 1}, {&Module::oc48ShortReach, 4, 0},
    {&Module::oc12LongReach, 5, 6}, {&Module::oc12IntermediateReach, 5, 5}, {&Module::oc12ShortReach, 5, 4},
    {&Module::oc3LongReach, 5, 2}, {&Module::oc3IntermediateReach, 5, 1}, {&Module::oc3ShortReach, 5, 0},
    // Ethernet
    {&Module::basePx, 6, 7}, {&Module::baseBx10, 6, 6}, {&Module::fx100Base, 6, 5}, {&Module::lx100Base, 6, 4},
    {&Module::t1000Base, 6, 3}, {&Module::cx1000Base, 6, 2}, {&Module::lx1000Base, 6, 1},
    {&Module::sx1000Base, 6, 0},
    // Fibre Channel link length, technology, media and speed
    {&Module::fcLengthVeryLong, 7, 7}, {&Module::fcLengthShort, 7, 6}, {&Module::fcLengthIntermediate, 7, 5},
    {&Module::fcLengthLong, 7, 4}, {&Module::fcLengthMedium, 7, 3},
    {&Module::fcTechSa, 7, 2}, {&Module::fcTechLc, 7, 1}, {&Module::fcTechElInter, 7, 0},
    {&Module::fcTechElIntra, 8, 7}, {&Module::fcTechSn, 8, 6}, {&Module::fcTechSl, 8, 5},
    {&Module::fcTechLl, 8, 4}, {&Module::activeCable, 8, 3}, {&Module::passiveCable, 8, 2},
    {&Module::fcMediaTw, 9, 7}, {&Module::fcMediaTp, 9, 6}, {&Module::fcMediaMi, 9, 5},
    {&Module::fcMediaTv, 9, 4}, {&Module::fcMediaM6, 9, 3}, {&Module::fcMediaM5, 9, 2},
    {&Module::fcMediaSm, 9, 0},
    {&Module::fcSpeed1600, 10, 5}, {&Module::fcSpeed1200, 10, 7}, {&Module::fcSpeed800, 10, 6},
    {&Module::fcSpeed400, 10, 4}, {&Module::fcSpeed200, 10, 2}, {&Module::fcSpeed100, 10, 0},
};

// Fixed-width texts: the page's bytes as they are, terminated in the record.
template <size_t N>
void copyText(char (&text)[N], const uint8_t* bytes) {
    std::memcpy(text, bytes, N - 1);
    text[N - 1] = '\0';
}

// Byte 15 counts 100 m; 0xFF there means "longer", and byte 14 (km) tells
// how long: -1 when it gives nothing, -2 when it is out of range too.
int32_t singleModeLength(uint8_t kilometres, uint8_t hundredMetres) {
    if (hundredMetres != 0xFF) {
        return hundredMetres * 100;
    }
    if (kilometres == 0) {
        return -1;
    }
    return kilometres == 0xFF ? -2 : kilometres * 1000;
}

// 0xFF: longer than the byte can say.
int32_t lengthInMetres(uint8_t value, int32_t metresPerUnit) { return value == 0xFF ? -1 : value * metresPerUnit; }

// The module's lossOfSignal support: 0 implemented, 2 implemented with the
// signal inverted, 1 not implemented.
int32_t lossOfSignalSupport(uint8_t options) {
    if (options & 0x04) {
        return NerivoApiSFPPortsImplementation_ImplementedInverted;
    }
    return options & 0x02 ? NerivoApiSFPPortsImplementation_Implemented
                          : NerivoApiSFPPortsImplementation_NotImplemented;
}

// Byte 4 bits 4 and 3 qualify the reach of the SONET codes: 0 SR, 1 SR-1,
// 2 IR-1, 3 IR-2, 4 LR-1, 5 LR-2, 6 LR-3, 7 none or inconsistent.
int32_t sonetReachSpecifier(uint8_t byte4, uint8_t byte5) {
    const bool high = byte4 & 0x10;
    const bool low = byte4 & 0x08;
    const bool shortReach = (byte4 & 0x21) || (byte5 & 0x11);
    const bool intermediateReach = (byte4 & 0x02) || (byte5 & 0x22);
    const bool longReach = (byte4 & 0x04) || (byte5 & 0x44);
    if (shortReach) {
        return !high && !low ? 0 : high && !low ? 1 : 7;
    }
    if (intermediateReach) {
        return high && !low ? 2 : !high && low ? 3 : 7;
    }
    if (longReach) {
        return high && !low ? 4 : !high && low ? 5 : high && low ? 6 : 7;
    }
    return 7;
}

void decodeDateCode(const std::array<uint8_t, kSfpA0Size>& a0, char (&dateCode)[14]) {
    // Stored YYMMDD then a two-character batch code; shown month first.
    std::snprintf(dateCode, sizeof dateCode, "%c%c-%c%c-20%c%c %c%c", a0[86], a0[87], a0[88], a0[89], a0[84], a0[85],
                  a0[90], a0[91]);
}

}  // namespace

std::array<SfpPortPages, 2> splitSfpReply(const uint8_t (&reply)[kSfpReplySize]) {
    std::array<SfpPortPages, 2> ports;
    const size_t presence[2] = {kPortAPresence, kPortBPresence};
    const size_t a0[2] = {kPortAA0, kPortBA0};
    const size_t a2[2] = {kPortAA2, kPortBA2};
    for (size_t port = 0; port < 2; ++port) {
        ports[port].presence = reply[presence[port]];
        std::memcpy(ports[port].a0.data(), reply + a0[port], kSfpA0Size);
        std::memcpy(ports[port].a2.data(), reply + a2[port], kSfpA2Size);
    }
    return ports;
}

SfpModuleRecord decodeSfpModule(const SfpPortPages& pages) {
    const std::array<uint8_t, kSfpA0Size>& a0 = pages.a0;
    SfpModuleRecord module;
    std::memset(&module, 0, sizeof module);
    module.present = pages.presence != 0 ? 1 : 0;

    copyText(module.vendorName, &a0[20]);
    module.vendorOui = static_cast<uint32_t>(a0[37]) << 16 | static_cast<uint32_t>(a0[38]) << 8 | a0[39];
    copyText(module.partNumber, &a0[40]);
    copyText(module.revision, &a0[56]);
    decodeDateCode(a0, module.dateCode);
    copyText(module.serialNumber, &a0[68]);

    module.identifier = a0[0];
    module.extIdentifier = a0[1];
    module.connector = a0[2];
    module.encoding = a0[11];
    module.nominalBitrate = a0[12];
    module.rateIdentifier = a0[13];
    module.bitrateMarginUpper = a0[66];
    module.bitrateMarginLower = a0[67];
    module.wavelength = loadBE<uint16_t>(&a0[60]);
    module.diagnosticType = diagnosticTypeOf(a0[92]);
    module.sff8472Compliance = a0[94];

    module.lengthSmf = singleModeLength(a0[14], a0[15]);
    module.lengthOm2 = lengthInMetres(a0[16], 10);
    module.lengthOm1 = lengthInMetres(a0[17], 10);
    module.lengthCopper = lengthInMetres(a0[18], 1);
    module.lengthOm3 = lengthInMetres(a0[19], 10);

    for (const DeclaredBit& declared : kDeclaredBits) {
        module.*declared.member = (a0[declared.byte] >> declared.bit) & 1 ? 0 : 1;
    }
    module.lossOfSignal = lossOfSignalSupport(a0[65]);
    module.sonetReachSpecifier = sonetReachSpecifier(a0[4], a0[5]);

    decodeDiagnostics(module.diagnosticType, a0[93], pages.a2, module);
    return module;
}

}  // namespace nerivo::detail
