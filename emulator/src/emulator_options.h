#pragma once

#include <chrono>
#include <string>

namespace nerivo::emulator {

// Everything the command line can set; test-only behaviours live here too.
struct EmulatorOptions {
    std::string socketPath;    // control device socket
    std::string controlPath;   // control channel socket
    std::string devicesFile;   // JSON devices file; empty: the default devices
    std::string captureRoot;   // disk dumps may write only below this folder
    bool fastFirmware = false; // firmware programming finishes at the first poll
    int workers = 2;           // threads that serve requests (more only spreads wake-ups)
    // A client has this long to send its whole frame, and to take its whole
    // reply.
    std::chrono::milliseconds clientDeadline{10000};
    bool verbose = false;      // log every request on standard error
    // Refuse requests gated by a capability the device's model lacks, as a
    // library that tests its gates never sends them.
    bool strict = true;
};

}  // namespace nerivo::emulator
