#pragma once

// Wide (UTF-16) texts of the exports on a host whose paths are UTF-8, and
// full paths as the platform's full-path query makes them.

#include "NerivoAPI.h"
#include "platform/text_encoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace nerivo::detail {

// The text up to its terminator; empty for a null pointer.
std::u16string_view wideText(const NerivoAPIWideChar* text);

// nullopt for an unpaired surrogate or malformed UTF-8.
using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

// The absolute path that `path` names from the working directory, made
// lexically: "." and ".." are resolved without touching the file system.
// nullopt for an empty path or an unknown working directory.
std::optional<std::string> fullPathName(const std::string& path);

}  // namespace nerivo::detail
