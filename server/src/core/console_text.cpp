/*
 * Writes text by its length, so embedded NULs pass through.
 */
#include "core/console_text.h"

#include <cstdio>

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
