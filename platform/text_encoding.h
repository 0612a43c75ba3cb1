#pragma once

// UTF-8 and UTF-16 conversions: the texts that cross the device library are
// UTF-16, while paths and texts on this platform are UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace nerivo::platform {

// nullopt for an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);
// nullopt for text that is not UTF-8 (bad or cut sequences, over-long forms,
// surrogates).
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
// The first units UTF-16 units of text (all of it when shorter), one less
// when the cut would fall between the two halves of a pair.
std::u16string_view cutUtf16(std::u16string_view text, size_t units);

}  // namespace nerivo::platform
