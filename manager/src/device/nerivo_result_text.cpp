/*
 * Maps a device library result code to a fixed English phrase held in a string literal, so the
 * caller must not free the returned pointer.
 */
#include "device/nerivo_result_text.h"

const char* nerivoResultText(NerivoAPIRet result) {
    switch (result) {
    case 0: return "Success";
    case -1: return "Failure";
    case -2: return "Exists";
    case -3: return "Does Not Exist";
    case -4: return "No Device";
    case -5: return "Unsupported";
    case -12: return "Not Ready";
    case -13: return "Try Again";
    case -14: return "Cannot Open File";
    case -15: return "Invalid Firmware";
    case -16: return "Not Started";
    default: return "Unknown Error";
    }
}
