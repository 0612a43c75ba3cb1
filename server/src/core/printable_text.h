#pragma once

#include <string>

// The text with its control characters (and DEL) written as "\n", "\r",
// "\t" or "\xNN", and backslashes doubled, so that text a client sent cannot
// forge or break log lines.
std::string printableText(const std::string& text);
