#pragma once

// Start-up messages go to standard output, one line each, flushed at once
// so that they keep their order with the logger's lines.

#include <string>

void printLine(const std::string& text);
