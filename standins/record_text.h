#pragma once

// How the stand-ins write texts into their records, so that one record
// line stays one line: bytes outside '!'..'~' and the backslash become
// \xNN. Tests build their expectations with the same function.

#include <cstdio>
#include <string>

namespace standins {

inline std::string recordEscaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c > ' ' && c <= '~' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        }
    }
    return out;
}

}  // namespace standins
