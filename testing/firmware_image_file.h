#pragma once

// Firmware images as the library checks them, for tests and benchmarks: a
// 16-byte header (the family tag, last character first; the CRC-32 of
// everything after the header; the lengths of parts A and B, all
// little-endian) followed by the two parts.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace nerivo::testing {

// tag: the family's four characters as written, e.g. "VX8+" for types 5, 8,
// 9 and 10, "VXX+" for type 12.
inline std::vector<uint8_t> firmwareImage(const char* tag, size_t lengthA, size_t lengthB) {
    std::vector<uint8_t> image(16 + lengthA + lengthB);
    for (size_t i = 0; i < 4; ++i) image[i] = static_cast<uint8_t>(tag[3 - i]);
    for (size_t i = 16; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 16; i < image.size(); ++i) {
        crc ^= image[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    const auto put = [&](size_t offset, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(4, ~crc);
    put(8, static_cast<uint32_t>(lengthA));
    put(12, static_cast<uint32_t>(lengthB));
    return image;
}

inline void writeFirmwareImage(const std::string& path, const std::vector<uint8_t>& image) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace nerivo::testing
