/*
 * Assembles compact JSON by joining finished pieces of text, and leaves only the quoting of
 * strings to nlohmann-json. The three adders end in addMembers, which sets the commas.
 */
#include "status/jsonobjecttext.h"

#include <nlohmann/json.hpp>

std::string jsonStringText(const std::string& text) {
    // An indent of -1 selects the library's compact form, without line breaks.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonArrayText(const std::vector<std::string>& elements) {
    std::string text = "[";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += elements[i];
    }
    return text + "]";
}

JsonObjectText& JsonObjectText::addString(const char* key, const std::string& value) {
    return addRaw(key, jsonStringText(value));
}

JsonObjectText& JsonObjectText::addRaw(const char* key, const std::string& value, const char* separator) {
    return addMembers(jsonStringText(key) + ':' + separator + value);
}

JsonObjectText& JsonObjectText::addMembers(const std::string& members) {
    // The comma depends on earlier members alone, so an empty argument after them would leave a
    // dangling comma.
    if (!members_.empty()) {
        members_ += ',';
    }
    members_ += members;
    return *this;
}
