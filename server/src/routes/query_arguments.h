#pragma once

// Query arguments in log lines: client text made printable, an absent one
// as "(null)".

#include "core/printable_text.h"

#include <optional>
#include <string>

inline std::string logArgument(const std::optional<std::string>& argument) {
    return argument ? printableText(*argument) : "(null)";
}
