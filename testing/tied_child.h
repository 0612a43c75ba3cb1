#pragma once

// Starts a program for a test so that it cannot outlive the test program:
// the child gets SIGKILL when the thread that started it dies, so a test that
// crashes leaves no emulator or server behind to hold sockets and folders.

#include <sys/types.h>

#include <string>
#include <vector>

namespace nerivo::testing {

struct TiedChildSetup {
    std::string workingFolder;  // empty: the test's own
    std::string outputPath;     // stdout and stderr go there (created, truncated); empty: inherited
    std::string inputPath;      // opened as stdin; empty: inherited
    bool inputWritable = false;
    bool newSession = false;    // a session whose first opened terminal becomes its controlling one
};

// argv[0] is the program's path; `environment` empty means the test's own.
// Throws std::runtime_error naming the program and the reason when it cannot
// be started (exec failures included).
pid_t spawnTiedChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                     const TiedChildSetup& setup = {});

}  // namespace nerivo::testing
