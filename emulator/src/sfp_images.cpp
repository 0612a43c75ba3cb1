#include "sfp_images.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <stdexcept>

namespace nerivo::emulator {

namespace {

template <size_t N>
void putText(std::array<uint8_t, N>& page, size_t offset, size_t width, const char* text) {
    const size_t length = std::min(width, std::strlen(text));
    std::fill_n(page.begin() + offset, width, ' ');
    std::copy_n(text, length, page.begin() + offset);
}

template <size_t N>
void putBE16(std::array<uint8_t, N>& page, size_t offset, uint16_t value) {
    page[offset] = static_cast<uint8_t>(value >> 8);
    page[offset + 1] = static_cast<uint8_t>(value);
}

template <size_t N>
void putBEFloat(std::array<uint8_t, N>& page, size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putBE16(page, offset, static_cast<uint16_t>(bits >> 16));
    putBE16(page, offset + 2, static_cast<uint16_t>(bits));
}

template <size_t N>
uint8_t checksum(const std::array<uint8_t, N>& page, size_t first, size_t last) {
    return static_cast<uint8_t>(std::accumulate(page.begin() + first, page.begin() + last + 1, 0u));
}

// CC_BASE over bytes 0-62, CC_EXT over 64-94, CC_DMI over A2h 0-94.
void sealChecksums(SfpCage& cage) {
    cage.a0[63] = checksum(cage.a0, 0, 62);
    cage.a0[95] = checksum(cage.a0, 64, 94);
    if (cage.diagnosticsHeader) {
        cage.a2[95] = checksum(cage.a2, 0, 94);
    }
}

// Threshold raw values of one quantity, in A2h order.
struct Thresholds {
    uint16_t highAlarm, lowAlarm, highWarning, lowWarning;
};

void putDiagnostics(SfpCage& cage, const Thresholds (&thresholds)[5], const uint16_t (&measurements)[5]) {
    for (size_t q = 0; q < 5; ++q) {
        putBE16(cage.a2, 8 * q + 0, thresholds[q].highAlarm);
        putBE16(cage.a2, 8 * q + 2, thresholds[q].lowAlarm);
        putBE16(cage.a2, 8 * q + 4, thresholds[q].highWarning);
        putBE16(cage.a2, 8 * q + 6, thresholds[q].lowWarning);
        putBE16(cage.a2, 96 + 2 * q, measurements[q]);
    }
}

void putIdentity(SfpCage& cage, const char* vendor, uint32_t oui, const char* part, const char* revision,
                 const char* serial, const char* dateCode) {
    putText(cage.a0, 20, 16, vendor);
    cage.a0[37] = static_cast<uint8_t>(oui >> 16);
    cage.a0[38] = static_cast<uint8_t>(oui >> 8);
    cage.a0[39] = static_cast<uint8_t>(oui);
    putText(cage.a0, 40, 16, part);
    putText(cage.a0, 56, 4, revision);
    putText(cage.a0, 68, 16, serial);
    putText(cage.a0, 84, 8, dateCode);
}

SfpCage tenGigabitShortReach() {
    SfpCage cage;
    cage.presence = 1;
    cage.diagnosticsHeader = 1;
    auto& a0 = cage.a0;
    a0[0] = 0x03;   // SFP
    a0[1] = 0x04;   // serial ID only
    a0[2] = 0x07;   // LC
    a0[3] = 0x10;   // 10GBASE-SR
    a0[11] = 0x06;  // 64B/66B
    a0[12] = 0x67;  // 10.3 GBd
    a0[16] = 8;     // OM2 80 m
    a0[17] = 3;     // OM1 30 m
    a0[19] = 30;    // OM3 300 m
    putIdentity(cage, "ORDALE OPTICS", 0xACDE48, "OX-SR10-85", "A1", "OS10SR2108170042", "21081701");
    putBE16(a0, 60, 850);
    a0[65] = 0x1A;  // TX_DISABLE, TX_FAULT, LOS
    a0[92] = 0x68;  // diagnostics, internally calibrated, average power
    a0[93] = 0xF0;  // alarm/warning flags, soft TX_DISABLE, TX_FAULT, RX_LOS
    a0[94] = 0x08;  // SFF-8472 rev 12.0

    const Thresholds thresholds[5] = {
        {0x4B00, 0xFB00, 0x4600, 0x0000},  // 75, -5, 70, 0 degrees C
        {36300, 29700, 34650, 31350},      // 3.63, 2.97, 3.465, 3.135 V
        {6000, 1000, 5000, 1500},          // 12, 2, 10, 3 mA
        {12589, 3162, 10000, 3981},        // +1, -5, 0, -4 dBm
        {12589, 100, 10000, 158},          // +1, -20, 0, -18 dBm
    };
    const uint16_t measurements[5] = {0x1F80, 32884, 3900, 6666, 5000};
    putDiagnostics(cage, thresholds, measurements);
    sealChecksums(cage);
    return cage;
}

SfpCage gigabitCopper() {
    SfpCage cage;
    cage.presence = 1;
    auto& a0 = cage.a0;
    a0[0] = 0x03;
    a0[1] = 0x04;
    a0[2] = 0x22;   // RJ45
    a0[6] = 0x08;   // 1000BASE-T
    a0[11] = 0x01;  // 8B/10B
    a0[12] = 0x0D;  // 1.3 GBd
    a0[18] = 100;   // copper 100 m
    putIdentity(cage, "TARNWELL NETWORK", 0x000000, "TW-1000T-RJ45", "1.0", "TW1T231104001786", "231104");
    a0[65] = 0x10;  // TX_DISABLE only
    // No diagnostics: nothing answers on A2h.
    cage.a2.fill(0xFF);
    sealChecksums(cage);
    return cage;
}

SfpCage longReachExternal() {
    SfpCage cage;
    cage.presence = 1;
    cage.diagnosticsHeader = 1;
    auto& a0 = cage.a0;
    a0[0] = 0x03;
    a0[1] = 0x04;
    a0[2] = 0x07;
    a0[4] = 0x0C;   // OC-48 long reach, reach specifier 0 1 (LR-2)
    a0[6] = 0x02;   // 1000BASE-LX
    a0[7] = 0x82;   // FC very long distance, longwave laser (LC)
    a0[8] = 0x10;   // longwave laser (LL)
    a0[9] = 0x01;   // single mode
    a0[10] = 0x05;  // 200 and 100 MB/s
    a0[11] = 0x01;
    a0[12] = 0x19;  // 2.5 GBd
    a0[14] = 80;    // 80 km ...
    a0[15] = 0xFF;  // ... beyond what 100 m units can say
    putIdentity(cage, "KESTREL PHOTONIC", 0x024E91, "KP-LR80-1550", "B", "KP80LR1906120335", "190612C3");
    putBE16(a0, 60, 1550);
    a0[64] = 0x02;  // power level 2
    a0[65] = 0x1C;  // TX_DISABLE, TX_FAULT, LOS inverted
    a0[66] = 5;
    a0[67] = 80;
    a0[92] = 0x58;  // diagnostics, externally calibrated, average power
    a0[93] = 0x80;  // alarm/warning flags only
    a0[94] = 0x03;  // SFF-8472 rev 10.2

    // Raw A/D values; the host applies the constants below.
    const Thresholds thresholds[5] = {
        {0x5F00, 0xE200, 0x5A00, 0xE700},
        {36100, 29500, 34450, 31150},
        {15000, 1000, 8500, 2000},
        {30000, 5000, 25000, 10000},
        {30000, 50, 20000, 100},
    };
    const uint16_t measurements[5] = {0x2D40, 32500, 9000, 8000, 4000};
    putDiagnostics(cage, thresholds, measurements);
    auto& a2 = cage.a2;
    putBEFloat(a2, 56, 0.0f);                   // RX power P4
    putBEFloat(a2, 60, 0.0f);                   // P3
    putBEFloat(a2, 64, 1.0f / (1 << 20));       // P2
    putBEFloat(a2, 68, 0.875f);                 // P1
    putBEFloat(a2, 72, 12.5f);                  // P0
    putBE16(a2, 76, 0x0120);                    // bias slope 1.125
    putBE16(a2, 78, static_cast<uint16_t>(-200));
    putBE16(a2, 80, 0x00F0);                    // TX power slope 0.9375
    putBE16(a2, 82, 100);
    putBE16(a2, 84, 0x0100);                    // temperature slope 1.0
    putBE16(a2, 86, static_cast<uint16_t>(-2560));  // -10 degrees C
    putBE16(a2, 88, 0x0100);                    // VCC slope 1.0
    putBE16(a2, 90, 200);                       // +20 mV
    // An ageing laser: bias above its high warning, TX power below its low.
    a2[116] = 0x09;
    sealChecksums(cage);
    return cage;
}

SfpCage emptyCage() {
    SfpCage cage;
    cage.a0.fill(0xFF);
    cage.a2.fill(0xFF);
    return cage;
}

const std::map<std::string, std::function<SfpCage()>>& modules() {
    static const std::map<std::string, std::function<SfpCage()>> table = {
        {"10gbase-sr", tenGigabitShortReach},
        {"1000base-t", gigabitCopper},
        {"long-reach-ext", longReachExternal},
        {"empty", emptyCage},
    };
    return table;
}

}  // namespace

SfpCage sfpModule(const std::string& name) {
    auto found = modules().find(name);
    if (found == modules().end()) {
        std::string known;
        for (const std::string& each : sfpModuleNames()) {
            known += (known.empty() ? "" : ", ") + each;
        }
        throw std::invalid_argument("unknown SFP module \"" + name + "\" (known: " + known + ")");
    }
    return found->second();
}

std::vector<std::string> sfpModuleNames() {
    std::vector<std::string> names;
    for (const auto& entry : modules()) {
        names.push_back(entry.first);
    }
    return names;
}

std::array<uint8_t, 500> sfpReply(const SfpCage& portA, const SfpCage& portB) {
    std::array<uint8_t, 500> reply{};
    reply[0] = portA.presence;
    std::copy(portA.a0.begin(), portA.a0.end(), reply.begin() + 1);
    reply[129] = portB.presence;
    std::copy(portB.a0.begin(), portB.a0.end(), reply.begin() + 130);
    reply[258] = portA.diagnosticsHeader;
    std::copy(portA.a2.begin(), portA.a2.end(), reply.begin() + 259);
    reply[379] = portB.diagnosticsHeader;
    std::copy(portB.a2.begin(), portB.a2.end(), reply.begin() + 380);
    return reply;
}

}  // namespace nerivo::emulator
