/*
 * Builds the in-memory state of an emulated device and moves it to and from text. A factory fills
 * a fresh device with contents that depend on the model code and on GPS, JSON members then
 * overwrite single fields, and a short summary goes back out as JSON. Fixed-size blocks are given
 * as hexadecimal text that must decode to exactly the block's length. Members go straight into the
 * device one by one, and a bad one ends the run with std::invalid_argument, its key put in front
 * of the message by applyDeviceJson.
 */
#include "virtual_device.h"

#include "device_clock.h"
#include "sfp_images.h"

#include <cstdio>
#include <stdexcept>

namespace nerivo::emulator {

namespace {

// Stores the value little-endian at byte 4 * word: word 1 = 0x13037F7F becomes 7F 7F 03 13 in
// bytes 4 to 7. The block has room for words 0 to 7, and the caller must stay within them.
void putWord(std::array<uint8_t, 32>& block, size_t word, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        block[4 * word + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Decodes and measures the text before it copies, so a text of the wrong length leaves the target
// as it was. The key only serves the message.
template <size_t N>
void assignHex(std::array<uint8_t, N>& target, const nlohmann::json& value, const char* key) {
    Bytes bytes = parseHex(value.get<std::string>());
    if (bytes.size() != N) {
        throw std::invalid_argument(std::string(key) + ": expected " + std::to_string(N) + " bytes, got " +
                                    std::to_string(bytes.size()));
    }
    std::copy(bytes.begin(), bytes.end(), target.begin());
}

std::array<uint8_t, 6> parseMac(const std::string& text) {
    std::array<uint8_t, 6> mac{};
    unsigned parts[6];
    char tail;
    // The trailing %c catches anything after the sixth byte: a clean address converts six items,
    // "00:11:22:33:44:55x" seven, a short one fewer than six.
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                    &parts[5], &tail) != 6) {
        throw std::invalid_argument("mac: expected six hexadecimal bytes joined by colons");
    }
    for (size_t i = 0; i < 6; ++i) {
        // %x takes more than two digits, so a part such as "1ff" gets this far and has to be
        // refused before the cast cuts it to a byte.
        if (parts[i] > 0xFF) {
            throw std::invalid_argument("mac: byte out of range");
        }
        mac[i] = static_cast<uint8_t>(parts[i]);
    }
    return mac;
}

}  // namespace

VirtualDevice makeDefaultDevice(uint32_t id, uint8_t modelCode, bool hasGps) {
    VirtualDevice device;
    device.id = id;
    device.modelCode = modelCode;
    device.hasGps = hasGps;
    // The id goes into the seed, so each id gets its own sequence of lengths and protocols. The
    // stream starts at the host's current time with 2000 frames a second on each port.
    device.traffic = TrafficModel(0x5EED0000ull + id, hostRealTimeNs(), 2000);
    device.mac = {};  // derived from the id when the device is plugged
    // The X family runs a newer hardware firmware than the K family.
    device.versionWords = {0x00010330, 0x01020304, modelCode == 0x4F || modelCode == 0x14 ? 310u : 210u};

    // Both ports advertise every speed with auto-negotiation and pause;
    // timestamps on, time initialised from the system clock.
    putWord(device.settings, 0, 0x00000008);
    putWord(device.settings, 1, 0x13037F7F);
    putWord(device.settings, 2, 3u << 2);
    putWord(device.settings, 4, 0);
    // Live and saved settings start out equal; this copy has to follow the last putWord.
    device.savedSettings = device.settings;

    // Both links up at 1 Gb/s full duplex (span reading of the byte); the
    // basic model's links at 100 Mb/s, full duplex.
    device.linkSpeedByte = modelCode == 0x50 ? 0x0E : 0xCC;
    device.basicLinkByte = 0x0C;

    // PHY words per port: link partner ability, expansion, 1000BASE-T status,
    // and the two error registers. Port A resolved as slave, port B as
    // master with three idle errors.
    const uint16_t phyPorts[2][5] = {{0x45E1, 0x000F, 0x3C00, 0x0000, 0x0000},
                                     {0x45E1, 0x000F, 0x7C03, 0x0000, 0x0000}};
    // Each port takes ten bytes, five 16-bit words with the low byte first: port B's 0x7C03 (port
    // 1, word 2) lands in bytes 14 and 15 as 03 7C.
    for (size_t port = 0; port < 2; ++port) {
        for (size_t word = 0; word < 5; ++word) {
            device.phyWords[port * 10 + word * 2] = static_cast<uint8_t>(phyPorts[port][word]);
            device.phyWords[port * 10 + word * 2 + 1] = static_cast<uint8_t>(phyPorts[port][word] >> 8);
        }
    }

    // The X family's cages: a short-reach module with internal calibration
    // and an externally calibrated long-reach one.
    if (modelCode == 0x4F || modelCode == 0x14) {
        // Port A's module comes first, port B's second. Other model codes keep 500 zero bytes.
        device.sfpPages = sfpReply(sfpModule("10gbase-sr"), sfpModule("long-reach-ext"));
    }

    // Timing: 0xFE in byte 0 tells there is no receiver.
    device.timingStatus[0] = hasGps ? 3 : 0xFE;
    if (hasGps) {
        device.timingStatus[1] = 9;
        device.timingStatus[2] = 11;
        device.timingStatus[3] = 6;
        device.timingStatus[4] = 0x05;
        device.timingStatus[5] = 3;    // 15 ns ahead at 5 ns a unit
        device.timingStatus[9] = 25;   // precision
        device.timingStatus[11] = 3;
    } else {
        device.timingStatus[11] = 1;
    }
    return device;
}

// The ids give the two devices different traffic seeds, 0x5EED0001 and 0x5EED0002. Only the second
// has a GPS receiver and, by its model code 0x4F, filled SFP pages.
std::vector<VirtualDevice> defaultDevices() {
    return {makeDefaultDevice(1, 0x4D, false), makeDefaultDevice(2, 0x4F, true)};
}

uint64_t jsonNumber(const nlohmann::json& value) {
    if (value.is_number_unsigned() || value.is_number_integer()) {
        return value.get<uint64_t>();
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        size_t used = 0;
        // Base 0 lets the prefix decide: "0x1F" gives 31, "31" the same, and a leading zero means
        // octal, so "017" gives 15.
        uint64_t number = std::stoull(text, &used, 0);
        // stoull stops at the first character it can't use and would turn "12ab" into 12; the
        // count of used characters exposes the rest.
        if (used != text.size()) {
            throw std::invalid_argument("not a number: " + text);
        }
        return number;
    }
    throw std::invalid_argument("not a number: " + value.dump());
}

void applyDeviceJson(VirtualDevice& device, const nlohmann::json& values) {
    if (!values.is_object()) {
        throw std::invalid_argument("device values must be a JSON object");
    }
    // The default nlohmann::json object iterates in key order, not in the order of the text. Where
    // two members touch the same bytes, the alphabetically later one wins: "versions" over
    // "hw_firmware", "sfp_modules" over "sfp".
    for (const auto& [key, value] : values.items()) {
        try {
            // Both are accepted without effect, so an object that also carries the device's id or
            // a command name passes the unknown-key check.
            if (key == "id" || key == "cmd") {
                continue;
            } else if (key == "model") {
                device.modelCode = static_cast<uint8_t>(jsonNumber(value));
            } else if (key == "gps") {
                device.hasGps = value.get<bool>();
                // Byte 0 has to follow the flag, as 0xFE there means no receiver. A "timing"
                // member in the same object comes later and replaces all 19 bytes, this one
                // included.
                device.timingStatus[0] = device.hasGps ? 3 : 0xFE;
            } else if (key == "versions") {
                if (!value.is_array() || value.size() != 3) {
                    throw std::invalid_argument("expected three version words");
                }
                for (size_t i = 0; i < 3; ++i) {
                    device.versionWords[i] = static_cast<uint32_t>(jsonNumber(value[i]));
                }
            } else if (key == "hw_firmware") {
                device.versionWords[2] = static_cast<uint32_t>(jsonNumber(value));
            } else if (key == "mac") {
                device.mac = parseMac(value.get<std::string>());
            } else if (key == "usb_speed") {
                device.usbSpeed = static_cast<uint8_t>(jsonNumber(value));
            } else if (key == "settings") {
                assignHex(device.settings, value, "settings");
            } else if (key == "link_speed_byte") {
                device.linkSpeedByte = static_cast<uint8_t>(jsonNumber(value));
            } else if (key == "basic_link_byte") {
                device.basicLinkByte = static_cast<uint8_t>(jsonNumber(value));
            } else if (key == "phy") {
                assignHex(device.phyWords, value, "phy");
            } else if (key == "sfp") {
                assignHex(device.sfpPages, value, "sfp");
            } else if (key == "sfp_modules") {
                if (!value.is_array() || value.size() != 2) {
                    throw std::invalid_argument("expected two module names, port A then port B");
                }
                device.sfpPages =
                    sfpReply(sfpModule(value[0].get<std::string>()), sfpModule(value[1].get<std::string>()));
            } else if (key == "timing") {
                assignHex(device.timingStatus, value, "timing");
            } else if (key == "packet_filter") {
                assignHex(device.packetFilter, value, "packet_filter");
            } else if (key == "dpi_filter") {
                assignHex(device.dpiFilter, value, "dpi_filter");
            } else if (key == "packet_type_mask") {
                device.packetTypeMask = jsonNumber(value);
            } else {
                throw std::invalid_argument("unknown key");
            }
        } catch (const nlohmann::json::exception& error) {
            throw std::invalid_argument(key + ": " + error.what());
        } catch (const std::invalid_argument& error) {
            // Also receives what the branches above throw themselves, so an unknown member "foo"
            // is reported as "foo: unknown key".
            throw std::invalid_argument(key + ": " + error.what());
        } catch (const std::out_of_range& error) {
            // Reached when a number text exceeds 64 bits; the library's own text is replaced by a
            // plain one.
            throw std::invalid_argument(key + ": out of range");
        }
    }
}

nlohmann::json describeDevice(const VirtualDevice& device) {
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero.
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", device.mac[0], device.mac[1], device.mac[2],
                  device.mac[3], device.mac[4], device.mac[5]);
    return {
        {"id", device.id},
        {"model", device.modelCode},
        {"gps", device.hasGps},
        {"versions", device.versionWords},
        {"mac", mac},
        {"usb_speed", device.usbSpeed},
        {"settings", toHex(device.settings.data(), device.settings.size())},
        {"packet_type_mask", device.packetTypeMask},
    };
}

Bytes parseHex(const std::string& text) {
    Bytes bytes;
    // Holds the first digit of a pair, or -1 between pairs. Separators leave it alone, so they may
    // even split a pair: "0 a" is the single byte 0x0A.
    int high = -1;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c == ' ' || c == ':' || c == '\n') {
            continue;
        } else {
            throw std::invalid_argument(std::string("bad hexadecimal digit '") + c + "'");
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // A digit still waiting for its partner means the text ended in the middle of a byte.
    if (high >= 0) {
        throw std::invalid_argument("odd number of hexadecimal digits");
    }
    return bytes;
}

// Writes two lowercase digits per byte, high half first, so 0x0A becomes "0a" and parseHex
// restores the same bytes.
std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}

}  // namespace nerivo::emulator
