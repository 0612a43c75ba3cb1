#pragma once

// The texts by which the server's JSON documents name the device library's
// enum values, and the way back from text to value. Lookups are exact (case
// matters) and a missing key raises std::runtime_error; there is never a
// placeholder text.

#include "NerivoAPI.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace JSONEnumDefinitions {

struct EnumClassHash {
    size_t operator()(int32_t value) const { return std::hash<int32_t>{}(value); }
};

using ValueToText = std::unordered_map<int32_t, std::string, EnumClassHash>;
using TextToValue = std::unordered_map<std::string, int32_t>;

// The library's enums are all plain int32_t, so the value alone cannot pick a
// table: each enum gets a tag holding its two tables and the type name that
// error messages and log lines show.

// NerivoAPIDeviceType. Type 4 has no text, and "Nerivo NONE" (type 0) is
// written but never read back.
struct DeviceType {
    static const char* const typeName;
    static const ValueToText valueToText;
    static const TextToValue textToValue;
};

// NerivoAPIRet.
struct Result {
    static const char* const typeName;
    static const ValueToText valueToText;
    static const TextToValue textToValue;
};

// NerivoApiSFPPortsImplementation, the option flags of SfpModuleRecord.
struct SfpPortsImplementation {
    static const char* const typeName;
    static const ValueToText valueToText;
    static const TextToValue textToValue;
};

// NerivoAPITimeSource.
struct TimeSource {
    static const char* const typeName;
    static const ValueToText valueToText;
    static const TextToValue textToValue;
};

// NerivoAPITimestampMoment.
struct TimestampMoment {
    static const char* const typeName;
    static const ValueToText valueToText;
    static const TextToValue textToValue;
};

// "Could not find key [<value>] in map of type [<typeName>]".
[[noreturn]] void throwUnknownEnum(int32_t value, const char* typeName);
// "Could not find key [<text>] in map of type [<typeName>]".
[[noreturn]] void throwUnknownText(const std::string& text, const char* typeName);

// E is one of the tags above.
template <class E>
std::string enumToText(int32_t value) {
    const auto found = E::valueToText.find(value);
    if (found == E::valueToText.end()) {
        throwUnknownEnum(value, E::typeName);
    }
    return found->second;
}

// E is one of the tags above; table is normally E::textToValue.
template <class E>
int32_t textToEnum(const std::string& text, const TextToValue& table) {
    const auto found = table.find(text);
    if (found == table.end()) {
        throwUnknownText(text, E::typeName);
    }
    return found->second;
}

}  // namespace JSONEnumDefinitions
