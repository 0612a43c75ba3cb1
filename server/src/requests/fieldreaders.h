#pragma once

// Readers of one member of a request object. Each takes the object, the key
// and whether the key may be absent. A value that is not a JSON object is
// read as an object without members. Present values of the wrong JSON type
// raise the JSON library's type errors; a mandatory key that is absent
// raises "JSON Parsing error: Non optional field [<key>] not found".
//
// Every reader logs what it finds and what it replaces at the debug level;
// the type names in those lines are the C++ names of the fields' types.

#include "devices/jsonenumdefinitions.h"
#include "requests/parserlog.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <type_traits>

// The member, or null when it is absent (logged when optional).
const nlohmann::json* getField(const nlohmann::json& object, const char* key, bool optional = false);

// The number as the field's type: a floating value is cut toward zero, a
// boolean gives 0 or 1, a wider integer keeps its low bits. Anything else is
// a type error; a floating value beyond 64 bits is an error of its own.
int64_t numberValue(const nlohmann::json& value, const char* key);

// The names the log lines give the field types.
template <typename T>
constexpr const char* fieldTypeName() {
    if constexpr (std::is_same_v<T, bool>) {
        return "bool";
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        return "unsigned char";
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return "unsigned short";
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return "unsigned int";
    } else {
        static_assert(std::is_same_v<T, int32_t>, "a field type without a logged name");
        return "int";
    }
}

// "JSON Parse: Found {<type>} field (for key [<key>]) - Replacing current
// value [<old>] with [<new>]".
void logNumberReplaced(const char* typeName, const char* key, long oldValue, long newValue);

// A number or boolean into an integer field. False when the key is absent.
template <typename T>
bool readIntField(const nlohmann::json& object, const char* key, T& field, bool optional = false) {
    const nlohmann::json* value = getField(object, key, optional);
    if (!value) {
        return false;
    }
    const T newValue = static_cast<T>(numberValue(*value, key));
    logNumberReplaced(fieldTypeName<T>(), key, static_cast<long>(field), static_cast<long>(newValue));
    field = newValue;
    return true;
}

// A boolean only, into a bool or byte field. False when the key is absent.
template <typename T>
bool readBoolField(const nlohmann::json& object, const char* key, T& field, bool optional = false) {
    const nlohmann::json* value = getField(object, key, optional);
    if (!value) {
        return false;
    }
    const bool newValue = value->get<bool>();
    logNumberReplaced(fieldTypeName<bool>(), key, static_cast<long>(field), static_cast<long>(newValue));
    field = newValue;
    return true;
}

// A string into a text field. False when the key is absent.
bool readStringField(const nlohmann::json& object, const char* key, std::string& field, bool optional = false);

// true 1, false 0; any other JSON type is a type error. An absent key is no
// error: the field becomes NerivoAPIState_DontCare.
void readStateField(const nlohmann::json& object, const char* key, NerivoAPIState& field, bool optional = false);

// "JSON Parse: Found {<type>} field [<key>] - Replacing current value
// [<old>] with [<new>]" for the enum and text readers.
void logTextReplaced(const char* typeName, const char* key, const std::string& oldText, const std::string& newText);

// One of the enum's texts into an enum field. E is a tag of
// JSONEnumDefinitions. The field's current value must have a text too.
// False when the key is absent.
template <typename E, typename Field>
bool readEnumField(const nlohmann::json& object, const char* key, Field& field, bool optional = false) {
    const nlohmann::json* value = getField(object, key, optional);
    if (!value) {
        return false;
    }
    const std::string oldText = JSONEnumDefinitions::enumToText<E>(static_cast<int32_t>(field));
    const std::string newText = value->get<std::string>();
    const int32_t newValue = JSONEnumDefinitions::textToEnum<E>(newText, E::textToValue);
    logTextReplaced((std::string("enum ") + E::typeName).c_str(), key, oldText, newText);
    field = static_cast<Field>(newValue);
    return true;
}
