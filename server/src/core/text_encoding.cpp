/*
 * Wraps the platform conversions, turning their empty optional into a std::range_error, so that
 * callers get the whole converted text or an exception.
 */
#include "core/text_encoding.h"

#include "platform/text_encoding.h"

std::u16string utf8ToUtf16(const std::string& text) {
    std::optional<std::u16string> converted = nerivo::platform::utf8ToUtf16(text);
    if (!converted) {
        throw std::range_error("bad conversion");
    }
    return *converted;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::optional<std::string> converted = nerivo::platform::utf16ToUtf8(text);
    if (!converted) {
        throw std::range_error("bad conversion");
    }
    return *converted;
}
