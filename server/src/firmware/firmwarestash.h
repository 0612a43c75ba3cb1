#pragma once

// The firmware catalogue: which image in the firmware folder is meant for
// which device type, with its software and hardware version. It is read from
// "firmware.xml" once, before any request is served, and only read after
// that, so readers walk or copy the entries without the lock.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct FirmwareInfo {
    std::string name;
    int32_t type = -1;
    // The firmware folder, "/" and the file name from the catalogue.
    std::string file;
    // a.b.c.d in that order.
    std::array<uint8_t, 4> swversion{};
    // The catalogue sets only the first value.
    std::vector<uint32_t> hwversions{0};
};

class FirmwareStash {
public:
    // The process-wide catalogue.
    static FirmwareStash& instance();

    // Reads "firmware.xml" of Configuration::getFirmwareFolder() into
    // entries. Entries are only added or replaced, never removed, whatever
    // the outcome. False when the file cannot be opened, parsed or read; the
    // reason is logged. A device element whose file is not a plain name in
    // the firmware folder, and a type that is not an unsigned 32-bit number,
    // are skipped with a log line.
    bool load();

    // One entry per device type.
    std::unordered_map<int32_t, FirmwareInfo> entries;
    std::mutex lock;
};
