/*
 * Reads a JSON file into a list of virtual devices, in the order of the file's array. The text
 * first goes through a parser that notes a fault and its byte offset, from which the error message
 * gets a line and column. Each array entry then becomes a default device with the entry's own keys
 * applied on top. A fault at any stage throws, so the caller gets the whole list or none of it.
 */
#include "devices_file.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace nerivo::emulator {

namespace {

using Json = nlohmann::json;

// The library's own document builder, except that every fault (a number
// out of range too, which the builder reports without a position) comes
// back with the offset where the parser stood.
class PositionedParser : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    PositionedParser(Json& result, std::string& fault, size_t& position)
        : json_sax_dom_parser(result, false), fault_(fault), position_(position) {}

    // sax_parse takes the handler's type as a template argument, so this hides the base's version
    // without being virtual. Returning false ends the parse.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& error) {
        fault_ = error.what();
        position_ = position;
        return false;
    }

private:
    std::string& fault_;
    size_t& position_;
};

// "line L, column C" of a byte offset (1-based, as editors count).
std::string lineAndColumn(const std::string& text, size_t offset) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i + 1 < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

Json parseDocument(const std::string& path, const std::string& text) {
    Json document;
    std::string fault;
    size_t position = 0;
    PositionedParser parser(document, fault, position);
    if (!Json::sax_parse(text, &parser) || !fault.empty()) {
        throw std::runtime_error("devices file " + path + " is not valid JSON at " + lineAndColumn(text, position) +
                                 ": " + fault);
    }
    return document;
}

}  // namespace

std::vector<VirtualDevice> loadDevicesFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read devices file " + path);
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const Json document = parseDocument(path, text);
    // The order of the tests matters: on a const document, operator[] must not be used with a
    // missing key.
    if (!document.is_object() || !document.contains("devices") || !document["devices"].is_array()) {
        throw std::runtime_error("devices file " + path + ": expected {\"devices\": [...]}");
    }
    std::vector<VirtualDevice> devices;
    for (size_t i = 0; i < document["devices"].size(); ++i) {
        const auto& entry = document["devices"][i];
        try {
            if (!entry.is_object()) {
                throw std::invalid_argument("not an object");
            }
            // A missing id is passed on as 0, the value EmulatorState::plug answers with a new id.
            uint32_t id = entry.contains("id") ? static_cast<uint32_t>(jsonNumber(entry["id"])) : 0;
            uint8_t model = entry.contains("model") ? static_cast<uint8_t>(jsonNumber(entry["model"])) : 0x4D;
            VirtualDevice device = makeDefaultDevice(id, model, entry.value("gps", false));
            applyDeviceJson(device, entry);
            devices.push_back(std::move(device));
        } catch (const std::exception& error) {
            // Adds the file and the entry's index, counted from 0, to faults from the JSON library
            // and the helpers alike.
            throw std::runtime_error("devices file " + path + ", device " + std::to_string(i) + ": " + error.what());
        }
    }
    return devices;
}

}  // namespace nerivo::emulator
