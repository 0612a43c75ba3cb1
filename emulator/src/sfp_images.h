#pragma once

// EEPROM contents of the SFP modules the emulated 10G devices can hold: the
// SFF-8472 identification page (A0h) and diagnostics page (A2h), and the
// driver's 500-byte reply built from the two cages.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nerivo::emulator {

struct SfpCage {
    uint8_t presence = 0;
    uint8_t diagnosticsHeader = 0;  // 1 when the module answers on A2h
    std::array<uint8_t, 128> a0{};  // A0h bytes 0-127
    std::array<uint8_t, 120> a2{};  // A2h bytes 0-119
};

// The modules by name:
//   "10gbase-sr"      850 nm 10GBASE-SR, internally calibrated diagnostics,
//                     alarm and warning flags, soft controls;
//   "1000base-t"      copper RJ45 module, no diagnostics (A2h reads 0xFF);
//   "long-reach-ext"  1550 nm 80 km multi-rate module (OC-48 LR-2, 2G Fibre
//                     Channel, 1000BASE-LX), externally calibrated, its bias
//                     high and TX power low warnings raised;
//   "empty"           no module: nothing answers, both pages read 0xFF.
// Throws std::invalid_argument for another name.
SfpCage sfpModule(const std::string& name);
std::vector<std::string> sfpModuleNames();

std::array<uint8_t, 500> sfpReply(const SfpCage& portA, const SfpCage& portB);

}  // namespace nerivo::emulator
