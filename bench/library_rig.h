#pragma once

// The library initialised on a private emulator with its two default devices
// (1: RJ45 with per-port statistics; 2: SFP cages, configurable counters),
// set up once for all the benchmarks of a program.

#include "NerivoAPI.h"
#include "emulator_process.h"

#include <chrono>
#include <thread>

namespace nerivo::bench {

struct LibraryRig {
    nerivo::testing::EmulatorProcess emulator;

    LibraryRig() {
        NerivoAPIInitialize();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((NerivoAPIGetDeviceCapabilitiesEx(1) == 0 || NerivoAPIGetDeviceCapabilitiesEx(2) == 0) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~LibraryRig() { NerivoAPIUninitialize(); }
};

inline LibraryRig& libraryRig() {
    static LibraryRig instance;
    return instance;
}

}  // namespace nerivo::bench
