#pragma once

// Today's UTC date as the dated capture folders write it.

#include <ctime>
#include <string>

inline std::string todayUtc() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}
