/*
 * Reads single members of a request object into typed fields, logging each replacement at debug
 * level. getField does the lookup for the string reader and for the header's templates, and
 * numberValue supplies the integers. Each reader converts the value before it assigns, so a type
 * error leaves the field unchanged.
 */
#include "requests/fieldreaders.h"

#include "core/printable_text.h"
#include "core/stringformat.h"

#include <cmath>
#include <stdexcept>

const nlohmann::json* getField(const nlohmann::json& object, const char* key, bool optional) {
    // find answers end() on anything but an object.
    const auto found = object.find(key);
    // A member whose value is JSON null counts as found, so the readers then fail on its type.
    if (found != object.end()) {
        return &*found;
    }
    if (!optional) {
        throw std::runtime_error(stringFormat("JSON Parsing error: Non optional field [%s] not found", key));
    }
    PARSER_LOG(LogDebug, "JSON Parse: Optional field [%s] not found", key);
    return nullptr;
}

int64_t numberValue(const nlohmann::json& value, const char* key) {
    // Values of 2^63 and above turn negative here but keep their bits, so narrowing to the field's
    // type still yields the low bits: 70000 read into a uint16_t gives 4464.
    if (value.is_number_unsigned()) {
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (value.is_number_float()) {
        // Converting a double beyond 64 bits to an integer is undefined.
        const double cut = std::trunc(value.get<double>());
        // The upper bound is exclusive because 2^63 is the first value int64_t cannot hold.
        // Written as a negation, the test also rejects NaN, for which both comparisons are false.
        if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0)) {
            throw std::runtime_error(stringFormat("JSON Parsing error: number of field [%s] out of range", key));
        }
        return static_cast<int64_t>(cut);
    }
    // The library's conversion to int64_t raises a type error for a boolean, so it has to be
    // handled before the last line.
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    // Any type but a number raises the library's type error.
    return value.get<int64_t>();
}

void logNumberReplaced(const char* typeName, const char* key, long oldValue, long newValue) {
    PARSER_LOG(LogDebug, "JSON Parse: Found {%s} field (for key [%s]) - Replacing current value [%ld] with [%ld]",
               typeName, key, oldValue, newValue);
}

void logTextReplaced(const char* typeName, const char* key, const std::string& oldText, const std::string& newText) {
    PARSER_LOG(LogDebug, "JSON Parse: Found {%s} field [%s] - Replacing current value [%s] with [%s]", typeName, key,
               printableText(oldText).c_str(), printableText(newText).c_str());
}

bool readStringField(const nlohmann::json& object, const char* key, std::string& field, bool optional) {
    const nlohmann::json* value = getField(object, key, optional);
    if (!value) {
        return false;
    }
    std::string newText = value->get<std::string>();
    // Logged before the move, while field still holds the old text and newText the new one.
    logTextReplaced("std::string", key, field, newText);
    field = std::move(newText);
    return true;
}

void readStateField(const nlohmann::json& object, const char* key, NerivoAPIState& field, bool optional) {
    const auto found = object.find(key);
    if (found == object.end()) {
        // The flag only decides whether this extra line is logged; the field is overwritten either
        // way.
        if (optional) {
            PARSER_LOG(LogDebug, "JSON Parse: Optional field (for key [%s]) not found", key);
        }
        PARSER_LOG(LogDebug, "JSON Parse: Setting {NerivoAPIState} field (for key [%s]) to [NerivoAPIState_DontCare]",
                   key);
        field = NerivoAPIState_DontCare;
        return;
    }
    const NerivoAPIState newValue = found->get<bool>() ? NerivoAPIState_On : NerivoAPIState_Off;
    PARSER_LOG(LogDebug,
               "JSON Parse: Found {NerivoAPIState} field (for key [%s]) - Replacing current value [%ld] with [%ld]",
               key, static_cast<long>(field), static_cast<long>(newValue));
    field = newValue;
}
