#pragma once

// printf-style formatting into a std::string of any length.

#include <string>

__attribute__((format(printf, 1, 2))) std::string stringFormat(const char* format, ...);
