#pragma once

// The memory a process holds, as /proc reports it, for tests and
// benchmarks that check that memory stays flat.

#include <sys/types.h>

#include <fstream>
#include <string>

namespace nerivo::testing {

// Resident memory of a process, in KiB; -1 when it cannot be read.
inline long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace nerivo::testing
