#pragma once

// Today's UTC date as the dated capture folders write it.

#include <chrono>
#include <ctime>
#include <string>

inline std::string todayUtc() {
    // The precise clock, as the server's own: time() can lag a second behind.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}
