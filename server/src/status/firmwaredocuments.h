#pragma once

// The firmware documents: the catalogue, the state of firmware updates, and
// whether the capture machine is free (it is not while a flash runs).

#include "firmware/firmwarestash.h"
#include "firmware/nerivofirmwareupdater.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// {"available": <information is empty>, "information": the string "{}" when
// it is empty, else the parsed text}. information is a firmwareUpdatesToJson
// text or "".
std::string availabilityToJson(const std::string& information);

// An array (not an object) of one entry per status; the message is left out.
std::string firmwareUpdatesToJson(const std::vector<FirmwareUpdateStatus>& statuses);

// {"firmwares": null when empty, else one entry per firmware name with the
// versions of the first entry met and the types of all}.
std::string firmwaresToJson(const std::unordered_map<int32_t, FirmwareInfo>& catalogue);
