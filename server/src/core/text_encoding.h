#pragma once

// UTF-8 and UTF-16 conversions for the texts that cross the device library
// (capture and firmware paths).

#include <stdexcept>
#include <string>

// Throws std::range_error("bad conversion") on text that is not valid UTF-8.
std::u16string utf8ToUtf16(const std::string& text);
// Unpaired surrogates throw std::range_error("bad conversion").
std::string utf16ToUtf8(const std::u16string& text);
