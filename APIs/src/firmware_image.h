#pragma once

// The firmware image file: a 16-byte header (family tag, CRC-32 of the rest,
// the lengths of parts A and B, all little-endian) followed by the two parts.

#include "NerivoAPI.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nerivo::detail {

constexpr size_t kFirmwareHeaderSize = 16;

// The family tag a device type's images carry, as the 32-bit word whose
// bytes from the most significant down spell it; nullopt for the types
// whose images are not tag-checked.
std::optional<uint32_t> firmwareTagForType(NerivoAPIDeviceType type);

// Where the two parts lie in an accepted image.
struct FirmwareParts {
    size_t offsetA = kFirmwareHeaderSize;
    size_t lengthA = 0;
    size_t offsetB = kFirmwareHeaderSize;
    size_t lengthB = 0;
};

// Checks an image for a device of this type: length, tag, CRC-32 and part
// lengths, in that order; nullopt when the image is refused.
std::optional<FirmwareParts> checkFirmwareImage(const std::vector<uint8_t>& image, NerivoAPIDeviceType type);

// No image of any family comes near this; a larger file is refused unread.
constexpr uint64_t kMaxFirmwareFileSize = 64u * 1024u * 1024u;

// Reads the whole file into bytes: 0; -14 (Cannot Open File) when it cannot
// be opened, sized or read; -15 (Invalid Firmware) when it is too large.
NerivoAPIRet readFirmwareFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace nerivo::detail
