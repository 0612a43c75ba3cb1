#include "firmware/firmwarestash.h"

#include "core/configuration.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <exception>
#include <fstream>

namespace {

// The catalogue's numbers are read the C library's way: leading blanks and a
// sign allowed, stopping at the first other character, 0 without digits.
long decimal(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// "a.b.c.d". A text with fewer dots repeats its last number ("1.2" is
// 1.2.2.2); anything after the fourth number's first non-digit is ignored.
std::array<uint8_t, 4> parseSoftwareVersion(std::string text) {
    std::array<uint8_t, 4> version{};
    for (size_t i = 0; i < 3; ++i) {
        const size_t dot = text.find('.');
        version[i] = static_cast<uint8_t>(decimal(text.substr(0, dot)));
        if (dot != std::string::npos) {
            text.erase(0, dot + 1);
        }
    }
    version[3] = static_cast<uint8_t>(decimal(text));
    return version;
}

}  // namespace

FirmwareStash& FirmwareStash::instance() {
    static FirmwareStash stash;
    return stash;
}

bool FirmwareStash::load() {
    std::lock_guard<std::mutex> guard(lock);
    const std::string folder = Configuration::instance().getFirmwareFolder();
    const std::string path = folder + "/firmware.xml";

    std::ifstream file(path, std::ios::binary);
    if (!file) {
        CV_LOG(LogError, "Could not open Firwmare.xml at: %s", path.c_str());
        return false;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load(file);
    if (!parsed) {
        CV_LOG(LogError, "XML [%s] parsed with errors", path.c_str());
        CV_LOG(LogError, "XML Error Description: %s", parsed.description());
        CV_LOG(LogError, "XML Error Offset: %ld", static_cast<long>(parsed.offset));
        return false;
    }

    try {
        for (const pugi::xml_node device : document.child("devices").children("device")) {
            FirmwareInfo info;
            info.name = device.child("name").child_value();
            info.file = folder + "/" + device.child("file").child_value();
            info.swversion = parseSoftwareVersion(device.child("swversion").child_value());
            info.hwversions.front() = static_cast<uint32_t>(decimal(device.child("hwversion").child_value()));
            for (const pugi::xml_node type : device.children("type")) {
                info.type = static_cast<int32_t>(decimal(type.child_value()));
                entries[info.type] = info;
            }
        }
    } catch (const std::exception& error) {
        CV_LOG(LogError, "Could not read firmware swversion: %s", error.what());
        return false;
    }
    return true;
}
