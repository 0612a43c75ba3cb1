/*
 * Turns analyser result codes into fixed texts and asks by process name whether the analyser runs.
 * A code above 6 gets the default text, so no value is refused.
 */
#include "session/analyzerlink.h"

#include "core/utils.h"

std::string analyzerResultText(uint32_t code) {
    switch (code) {
    case 0: return "Sucessfully executed command";
    case 1: return "Error executing command";
    case 2: return "Invalid command";
    case 3: return "It is already running";
    case 4: return "It  is already stopped";
    case 5: return "It will remain running";
    case 6: return "Unable to execute command";
    default: return "Unhandled error type";
    }
}

bool analyzerRunning() { return isProcessRunning("sentinel"); }

std::string elasticsearchAddress(const Sentinel*) { return ""; }
