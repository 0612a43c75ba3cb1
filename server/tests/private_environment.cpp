// Every server test runs with a private home folder (where the manager's
// settings store lives), a private server log, a private install folder
// (with the filter rules file) and the sentinel stand-in as the analysis
// program. All are settled at their first use in the process, so they are
// chosen here, before any test runs,
// and hold for the whole run: the same whether ctest runs one test per
// process or the program runs them all.

#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PrivateEnvironment {
public:
    PrivateEnvironment() {
        ::setenv("HOME", folder_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::setenv("CORVANE_LOG_FILE", (folder_ / "corvane.log").c_str(), 1);
        // The install folder holds the filter rules file the build made.
        const std::string install = folder_ / "install";
        std::filesystem::create_directories(install);
        std::filesystem::copy_file(CORVANE_RULES_FILE, install + "/grafana_to_tshark.yaml");
        ::setenv("CORVANE_INSTALL_DIR", install.c_str(), 1);
        // The capture session starts the configured analysis program.
        ::setenv("CORVANE_SENTINEL", SENTINEL_STANDIN_PATH, 1);
    }

private:
    TempFolder folder_;
};

const PrivateEnvironment environment;

}  // namespace
