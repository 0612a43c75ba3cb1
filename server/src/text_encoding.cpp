/*
 * Converts between UTF-8 and UTF-16 strictly: malformed input throws std::range_error instead of
 * being replaced or skipped, so a caller gets a complete result or none. Both directions decode
 * one code point at a time, check it, then encode it. Empty text gives empty text.
 */
#include "text_encoding.h"

#include <cstdint>

namespace {

[[noreturn]] void badConversion() { throw std::range_error("bad conversion"); }

}  // namespace

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Enough for any input: no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        size_t extra;
        uint32_t code;
        if (lead < 0x80) {
            extra = 0;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            // A lead of 0x80 to 0xBF is a continuation byte without a start, and 0xF8 and above
            // starts nothing. As badConversion never returns, extra and code are set on every path
            // that goes on.
            badConversion();
        }
        if (i + extra >= text.size() && extra > 0) {
            badConversion();  // cut inside a character
        }
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                badConversion();
            }
            // Each continuation byte adds six low bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
            code = code << 6 | (next & 0x3F);
        }
        // Indexed by extra: the lowest code point that needs that many continuation bytes. C0 80
        // decodes to 0, below 0x80, and is refused.
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            badConversion();  // over-long forms and surrogates are not UTF-8
        }
        if (code >= 0x10000) {
            // The 20 bits left are split in two halves: U+1F600 leaves 0xF600, which becomes D83D
            // DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += extra + 1;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                badConversion();
            }
            // The ++i takes the low surrogate, which the check above has proved present; the
            // loop's own step then moves past the pair.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            badConversion();
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}
