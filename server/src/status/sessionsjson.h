#pragma once

// {"sessions": [...]}: what GET "/getLastSession" describes.

#include "session/sessionrecord.h"

#include <string>
#include <vector>

std::string sessionsToJson(const std::vector<SessionRecord>& sessions);
