#include "firmware/firmwarestash.h"

#include "core/configuration.h"
#include "core/utils.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <limits>
#include <optional>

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

// A device type is an unsigned 32-bit number, read the same way; anything
// beyond that range is not a type at all rather than some other type.
std::optional<int32_t> deviceType(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < 0 || value > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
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
            // The image is flashed from this path: it must be a file of the
            // firmware folder itself.
            const std::string fileName = device.child("file").child_value();
            if (!hasNoFolderPart(fileName)) {
                CV_LOG(LogWarning, "Skipping firmware [%s]: file [%s] is not in the firmware folder", info.name.c_str(),
                       fileName.c_str());
                continue;
            }
            info.file = folder + "/" + fileName;
            info.swversion = parseSoftwareVersion(device.child("swversion").child_value());
            info.hwversions.front() = static_cast<uint32_t>(decimal(device.child("hwversion").child_value()));
            for (const pugi::xml_node typeElement : device.children("type")) {
                const std::optional<int32_t> type = deviceType(typeElement.child_value());
                if (!type) {
                    CV_LOG(LogWarning, "Skipping firmware [%s] for type [%s]: not a device type", info.name.c_str(),
                           typeElement.child_value());
                    continue;
                }
                info.type = *type;
                entries[info.type] = info;
            }
        }
    } catch (const std::exception& error) {
        CV_LOG(LogError, "Could not read firmware swversion: %s", error.what());
        return false;
    }
    return true;
}
