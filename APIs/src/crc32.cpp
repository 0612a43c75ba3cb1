/*
 * Computes a CRC-32 one byte at a time, using a table that holds the outcome of eight shift steps
 * for each byte value.
 */
#include "crc32.h"

namespace nerivo::detail {

std::array<uint32_t, 256> buildCrc32Table() {
    constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ kReflectedPolynomial : value >> 1;
        }
        table[byte] = value;
    }
    return table;
}

uint32_t crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = buildCrc32Table();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    // Empty input skips the loop and gives 0, the complement of the initial value.
    return ~crc;
}

}  // namespace nerivo::detail
