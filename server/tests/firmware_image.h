#pragma once

// Firmware image files the emulator's K+ devices accept (or, with a broken
// checksum, refuse).

#include "firmware/firmwarestash.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace corvane::testing {

inline uint32_t crc32(const std::vector<uint8_t>& bytes, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline void putLE(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// An image for the K+ family (tag "VX8+", stored last character first).
inline std::string writeImage(const std::string& folder, const std::string& name, bool valid) {
    const size_t partA = 3000;
    const size_t partB = 1200;
    std::vector<uint8_t> bytes(16 + partA + partB);
    for (size_t i = 16; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    bytes[0] = '+';
    bytes[1] = '8';
    bytes[2] = 'X';
    bytes[3] = 'V';
    putLE(bytes, 8, partA);
    putLE(bytes, 12, partB);
    putLE(bytes, 4, crc32(bytes, 16) ^ (valid ? 0u : 1u));
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// A catalogue entry for type 5 (K+) with that image.
inline FirmwareInfo imageInfo(const std::string& path) {
    FirmwareInfo info;
    info.name = "test image";
    info.type = 5;
    info.file = path;
    return info;
}

}  // namespace corvane::testing
