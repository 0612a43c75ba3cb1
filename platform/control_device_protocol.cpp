/*
 * Picks the control device's socket path from the environment, where a variable set to an empty
 * string counts as unset and falls through.
 */
#include "control_device_protocol.h"

#include <unistd.h>

#include <cstdlib>

namespace nerivo::platform {

std::string controlDevicePath() {
    if (const char* path = std::getenv(kControlDeviceEnv); path && *path) {
        return path;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/nerivo/VX8Control";
    }
    return "/tmp/nerivo-" + std::to_string(::geteuid()) + "/VX8Control";
}

}  // namespace nerivo::platform
