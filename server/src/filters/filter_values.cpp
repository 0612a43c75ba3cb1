/*
 * Checks a dashboard value against the field it is to be compared with and writes it in the form a
 * tshark display filter takes. valuesOfField() looks the field up in a constant table and yields
 * its kind. displayFilterValue() then runs that kind's check and returns the value as it is, as a
 * quoted string, or nothing, which its caller has to treat as a refusal. The functions share no
 * state that changes, so calls need no order.
 */
#include "filters/filter_values.h"

#include "core/utils.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

struct KnownField {
    const char* name;
    FieldValues values;
};

// The fields of the shipped rules file, at the widths tshark gives them
// (bit fields at their mask's width).
constexpr KnownField kKnownFields[] = {
    {"eth.addr", {ValueKind::Mac}},
    {"eth.src", {ValueKind::Mac}},
    {"eth.dst", {ValueKind::Mac}},
    {"vlan.id", {ValueKind::Number, 4095}},
    {"ip.proto", {ValueKind::Number, 255, true}},
    {"ip.version", {ValueKind::Number, 15}},
    {"ip.dsfield", {ValueKind::Number, 255}},
    {"ip.ttl", {ValueKind::Number, 255}},
    {"frame.len", {ValueKind::Number, std::numeric_limits<uint32_t>::max()}},
    {"tcp.flags", {ValueKind::Number, 4095}},
    {"icmp.type", {ValueKind::Number, 255}},
    {"http.response.code", {ValueKind::Number, 65535}},
    {"http.host", {ValueKind::Text}},
    {"http.request.uri", {ValueKind::Text}},
    {"http.request.method", {ValueKind::Text}},
    {"http.user_agent", {ValueKind::Text}},
    {"dns.qry.name", {ValueKind::Text}},
    {"tls.handshake.extensions_server_name", {ValueKind::Text}},
};

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Takes "0", "80" and "0x1F" (31), but not "010", "0x" or an empty text. "0x" alone is too short
// to count as hex and falls to the leading zero rule.
bool fitsNumber(const std::string& value, uint64_t maximum) {
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const char* digits = value.data() + (hex ? 2 : 0);
    const char* end = value.data() + value.size();
    if (digits == end || (!hex && *digits == '0' && value.size() > 1)) {
        return false;
    }
    uint64_t number = 0;
    // from_chars takes no sign, blank or "0x" for an unsigned number, hence the prefix skipped
    // above, and reports overflow instead of wrapping. Requiring stop == end refuses trailing
    // text, as in "80 or".
    const auto [stop, error] = std::from_chars(digits, end, number, hex ? 16 : 10);
    return error == std::errc() && stop == end && number <= maximum;
}

// Six pairs and five separators make 17 characters, with the separators where i % 3 is 2. The
// first separator sets the form, so a mix of ':' and '-' is refused.
bool fitsMac(const std::string& value) {
    if (value.size() != 17) {
        return false;
    }
    const char separator = value[2];
    if (separator != ':' && separator != '-') {
        return false;
    }
    for (size_t i = 0; i < value.size(); ++i) {
        if (i % 3 == 2 ? value[i] != separator : !isHex(value[i])) {
            return false;
        }
    }
    return true;
}

// A protocol name as tshark lists them: "tcp", "IPv6", "IPv6-ICMP".
bool fitsName(const std::string& value) {
    return !value.empty() && std::isalpha(static_cast<unsigned char>(value[0])) &&
           std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

bool fitsWord(const std::string& value) {
    return !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr(".:-_", c) != nullptr;
    });
}

}  // namespace

const char* addressProtocol(const std::string& value) {
    const size_t slash = value.find('/');
    const std::string address = value.substr(0, slash);
    const bool v4 = isValidIPv4(address);
    if (!v4 && !isValidIPv6(address)) {
        return nullptr;
    }
    const char* protocol = v4 ? "ip" : "ipv6";
    if (slash == std::string::npos) {
        return protocol;
    }
    // A prefix length is plain decimal digits, at most the address's bits.
    const std::string prefix = value.substr(slash + 1);
    unsigned bits = 0;
    const auto [stop, error] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
    const bool fits = !prefix.empty() && error == std::errc() && stop == prefix.data() + prefix.size() &&
                      bits <= (v4 ? 32u : 128u);
    return fits ? protocol : nullptr;
}

FieldValues valuesOfField(const std::string& tsharkField) {
    for (const KnownField& known : kKnownFields) {
        // The whole text: a NUL inside it must not end the comparison.
        if (tsharkField.size() == std::strlen(known.name) &&
            ::strncasecmp(tsharkField.data(), known.name, tsharkField.size()) == 0) {
            return known.values;
        }
    }
    return {ValueKind::Word};
}

std::optional<std::string> displayFilterValue(const FieldValues& field, const std::string& value) {
    switch (field.kind) {
        case ValueKind::Number:
            if (fitsNumber(value, field.maximum)) {
                return value;
            }
            // Tried only after the number check: for ip.proto, "6" has been returned above, "tcp"
            // is quoted here, and "256" fits neither, as a name begins with a letter.
            if (field.named && fitsName(value)) {
                return tsharkString(value);
            }
            break;
        case ValueKind::Mac:
            if (fitsMac(value)) {
                return value;
            }
            break;
        case ValueKind::Address:
            if (addressProtocol(value) != nullptr) {
                return value;
            }
            break;
        case ValueKind::Text: return tsharkString(value);
        case ValueKind::Word:
            if (fitsWord(value)) {
                return value;
            }
            break;
    }
    return std::nullopt;
}

std::string tsharkString(const std::string& text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // Unsigned, because a negative char would pass as below 0x20 and index kHex out of its
        // range.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            // The filter stays one line of printable text.
            out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
            continue;
        }
        // Without the added backslash a quote would end the literal early, and a pattern's \d
        // would lose its backslash before the regex is read. Bytes from 0x80 up pass unchanged,
        // which keeps UTF-8 text whole.
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}
