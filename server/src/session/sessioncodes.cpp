/*
 * Turns a command number into reply text by its position in a table, so a new name has to stand at
 * the index equal to its enum value.
 */
#include "session/sessioncodes.h"

#include <array>

std::string sessionCommandName(uint32_t command) {
    // Indexed by SessionCommand.
    static const std::array<const char*, 11> names = {
        "start",
        "analyze",
        "stop",
        "restart_device",
        "get_nerivos",
        "save_nerivos",
        "set_device_time_from_sntp",
        "flush_nerivo_firmware",
        "get_ambrel_firmware_update_status",
        "restore_device",
        "get_availability",
    };
    // The bound is tested before indexing: 10 gives "get_availability", while 11 lies past the 11
    // entries and gives "unknown".
    return command < names.size() ? names[command] : "unknown";
}
