#pragma once

// The standard reflected CRC-32 (polynomial 0x04C11DB7, initial value and
// final complement 0xFFFFFFFF) that firmware images carry.

#include <array>
#include <cstddef>
#include <cstdint>

namespace nerivo::detail {

std::array<uint32_t, 256> buildCrc32Table();

uint32_t crc32(const uint8_t* data, size_t size);

}  // namespace nerivo::detail
