/*
 * Splits separated number texts into a fixed number of bytes, with one walk serving both MAC
 * addresses and versions. Bytes that no group reaches keep their earlier value, so callers must
 * set them beforehand if they matter.
 */
#include "requests/textwalks.h"

#include "core/stringformat.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// Groups before a separator fill bytes 0, 1, ...; the last group fills the
// last byte. Checked before anything is written.
void walkGroups(const std::string& text, char separator, int base, uint8_t* bytes, size_t count, const char* what) {
    size_t separators = 0;
    for (char c : text) {
        separators += c == separator;
    }
    // n separators make n + 1 groups, so six bytes allow at most five separators. This limit also
    // keeps index below the last byte in the loop.
    if (separators >= count) {
        throw std::runtime_error(
            stringFormat("JSON Parsing error: %s [%s] has more than %zu parts", what, text.c_str(), count));
    }
    std::string group;
    size_t index = 0;
    for (char c : text) {
        if (c == separator) {
            // The cast keeps the low 8 bits: hexadecimal "1ff" stores ff, and an empty group
            // stores 0.
            bytes[index++] = static_cast<uint8_t>(leadingNumber(group, base));
            group.clear();
        } else {
            group += c;
        }
    }
    bytes[count - 1] = static_cast<uint8_t>(leadingNumber(group, base));
}

}  // namespace

uint64_t leadingNumber(const std::string& text, int base) { return std::strtoull(text.c_str(), nullptr, base); }

void macTextToBytes(const std::string& text, uint8_t mac[6], char separator) {
    walkGroups(text, separator, 16, mac, 6, "MAC address");
}

void versionTextToBytes(const std::string& text, std::array<uint8_t, 4>& version) {
    walkGroups(text, '.', 10, version.data(), version.size(), "version");
}
