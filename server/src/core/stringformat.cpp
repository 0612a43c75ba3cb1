/*
 * Formats in two passes, one to measure and one to write.
 */
#include "core/stringformat.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string stringFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    // Measuring uses up its list, so the writing pass needs another.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // An encoding error also gives empty text.
    if (length <= 0) {
        va_end(arguments);
        return std::string();
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    return std::string(buffer.data(), static_cast<size_t>(length));
}
