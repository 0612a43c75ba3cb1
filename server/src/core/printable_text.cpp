#include "core/printable_text.h"

#include <cstdio>

std::string printableText(const std::string& text) {
    std::string printable;
    printable.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            printable += "\\\\";
            break;
        case '\n':
            printable += "\\n";
            break;
        case '\r':
            printable += "\\r";
            break;
        case '\t':
            printable += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char code[5];
                std::snprintf(code, sizeof code, "\\x%02X", byte);
                printable += code;
            } else {
                printable += c;
            }
        }
    }
    return printable;
}
