// Every server test runs with a private home folder (where the manager's
// settings store lives) and a private server log. Both are settled at their
// first use in the process, so they are chosen here, before any test runs,
// and hold for the whole run: the same whether ctest runs one test per
// process or the program runs them all.

#include "temp_folder.h"

#include <cstdlib>

namespace {

class PrivateEnvironment {
public:
    PrivateEnvironment() {
        ::setenv("HOME", folder_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::setenv("CORVANE_LOG_FILE", (folder_ / "corvane.log").c_str(), 1);
    }

private:
    TempFolder folder_;
};

const PrivateEnvironment environment;

}  // namespace
