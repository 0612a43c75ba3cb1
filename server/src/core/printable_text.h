#pragma once

#include <string>

// The text with its control characters (and DEL) written as "\n", "\r",
// "\t" or "\xNN", the bytes of C1 controls and of what is not well-formed
// UTF-8 as "\xNN" too, and backslashes doubled, so that text a client sent
// cannot forge or break log lines or act on a terminal that shows them.
std::string printableText(const std::string& text);
