#pragma once

// printf-style formatting into a std::string: the text is measured first, so
// no length limit applies.

#include <string>

__attribute__((format(printf, 1, 2))) std::string stringFormat(const char* format, ...);
