#pragma once

// What a dashboard filter's value must look like for the display filter
// field it is compared with, and how the display filter writes it. Pasted
// as it came, a value that does not fit its field makes a filter tshark
// rejects, or one with clauses the dashboard never asked for.

#include <cstdint>
#include <optional>
#include <string>

enum class ValueKind {
    Number,   // decimal without a leading zero (tshark would read octal) or 0x hex, up to a maximum
    Mac,      // six pairs of hex digits, separated by ':' or '-'
    Address,  // an IPv4 or IPv6 address, or a network of either as <address>/<prefix length>
    Text,     // anything, written as a quoted string
    Word,     // a field of no known kind: letters, digits, '.', ':', '-' and '_', written as it is
};

struct FieldValues {
    ValueKind kind;
    uint64_t maximum = 0;  // of a Number
    // A Number that tshark also knows by the names of its values (ip.proto:
    // "tcp", "UDP"); a name is handed to tshark as a string, which it
    // resolves or refuses.
    bool named = false;
};

// The kind of the values of a tshark field that the rules file names (in
// any case, as the display filter is lower-cased); a field the table does
// not know takes words.
FieldValues valuesOfField(const std::string& tsharkField);

constexpr FieldValues kPortValues{ValueKind::Number, 65535};

// The value as the display filter writes it, or none when it does not fit.
std::optional<std::string> displayFilterValue(const FieldValues& field, const std::string& value);

// "ip" or "ipv6" for an address or network of that protocol, or none.
const char* addressProtocol(const std::string& value);

// A tshark string literal holding the text unchanged.
std::string tsharkString(const std::string& text);
