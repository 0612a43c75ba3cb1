#pragma once

// The state of one emulated device: what the hardware would hold.

#include "configurable_counters.h"
#include "gps_output.h"
#include "traffic_model.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nerivo::emulator {

using Bytes = std::vector<uint8_t>;

class DiskDumpSession;

struct VirtualDevice {
    uint32_t id = 0;
    uint8_t modelCode = 0x4D;
    // Version reply: word 0 device (driver) version, word 1 software
    // firmware version, word 2 hardware firmware number.
    std::array<uint32_t, 3> versionWords{0x00010330, 0x01020304, 210};
    std::array<uint8_t, 6> mac{};  // all zero: 00:1b:4e + the id, set when plugged
    uint8_t usbSpeed = 3;
    bool hasGps = false;

    std::array<uint8_t, 32> settings{};
    std::array<uint8_t, 32> savedSettings{};
    uint8_t linkSpeedByte = 0x88;   // request 0x810
    uint8_t basicLinkByte = 0x04;   // request 0x80D
    std::array<uint8_t, 20> phyWords{};
    std::array<uint8_t, 500> sfpPages{};
    std::array<uint8_t, 19> timingStatus{};

    std::array<uint8_t, 248> packetFilter{};
    std::array<uint8_t, 248> savedPacketFilter{};
    std::array<uint8_t, 224> dpiFilter{};
    std::array<uint8_t, 224> savedDpiFilter{};
    uint64_t packetTypeMask = ~0ull;
    uint64_t savedPacketTypeMask = ~0ull;
    ConfigurableCounters counters;
    GpsOutput gpsOutput;  // the receiver's text, with GPS only

    // Disk-dump configuration as the requests left it.
    struct DiskDumpConfig {
        bool pathSet = false;
        std::u16string path;
        uint8_t loop = 0;
        uint8_t option1 = 0;
        uint8_t option2 = 0;
        uint32_t fileCount = 0;
        uint64_t cacheSize = 0;
        uint64_t fileSizeLimit = 0;
        uint32_t durationLimit = 0;
    } diskDump;

    // The running (or last) disk dump, whose writer thread owns its files;
    // and the status code of the last start refused before it began.
    std::shared_ptr<DiskDumpSession> diskDumpSession;
    uint64_t diskDumpRefusal = 0;

    // Memory capture: the model time of the next frame to hand out, and the
    // clock offset its timestamps keep from the start on.
    struct MemoryCapture {
        bool running = false;
        uint64_t nextNs = 0;
        int64_t clockOffsetNs = 0;
    } memoryCapture;

    // Firmware parts announced and received so far, and their programming
    // once committed.
    struct FirmwarePart {
        uint32_t announced = 0;
        Bytes received;
        bool programming = false;
        std::chrono::steady_clock::time_point programmingSince{};
        bool programmed = false;  // since its size was announced
    };
    std::array<FirmwarePart, 2> firmware;

    // The traffic crossing the device (host real-time clock timeline) and the
    // device clock, kept as an offset from the host's real-time clock.
    TrafficModel traffic{0, 0, 2000};
    int64_t clockOffsetNs = 0;

    // Replies set through the control channel; they replace what the device
    // would answer for that request code.
    std::map<uint32_t, Bytes> replyOverrides;
};

// A device of the given model with plausible contents for every request.
VirtualDevice makeDefaultDevice(uint32_t id, uint8_t modelCode, bool hasGps);

// The two devices the emulator starts with when no devices file is given.
std::vector<VirtualDevice> defaultDevices();

// Applies the members of a JSON object to a device (the devices file and the
// control channel's "add" and "set" use the same keys). Throws
// std::invalid_argument naming the bad key.
void applyDeviceJson(VirtualDevice& device, const nlohmann::json& values);

nlohmann::json describeDevice(const VirtualDevice& device);

// Hex texts ("0a1b..", blanks allowed) to bytes and back; throws
// std::invalid_argument on bad digits.
Bytes parseHex(const std::string& text);
std::string toHex(const uint8_t* data, size_t size);
inline std::string toHex(const Bytes& bytes) { return toHex(bytes.data(), bytes.size()); }

// A number given as JSON integer or as a "0x.." / decimal text.
uint64_t jsonNumber(const nlohmann::json& value);

}  // namespace nerivo::emulator
