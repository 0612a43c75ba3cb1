/*
 * Loads a firmware file into memory and decides whether its contents suit a device type before
 * anything is uploaded. The update worker calls readFirmwareFile first and hands the bytes to
 * checkFirmwareImage, which looks up the expected tag and returns offsets into that same buffer.
 * The buffer must therefore stay unchanged until both parts are sent.
 */
#include "firmware_image.h"

#include "byte_codec.h"
#include "crc32.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace nerivo::detail {

namespace {

// The first letter lands in the top byte: "VX10" becomes 0x56583130. The header word is loaded
// little-endian, so in the file the letters stand in reverse order.
constexpr uint32_t tagWord(const char (&tag)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 8 | static_cast<uint8_t>(tag[3]);
}

}  // namespace

std::optional<uint32_t> firmwareTagForType(NerivoAPIDeviceType type) {
    switch (type) {
    case 3: return tagWord("VX8F");
    case 4: return tagWord("VX8T");
    case 5:
    case 8:
    case 9:
    case 10: return tagWord("VX8+");
    case 6:
    case 7: return tagWord("VX85");
    case 11: return tagWord("VX10");
    case 12: return tagWord("VXX+");
    case 13: return tagWord("VM00");
    default: return std::nullopt;
    }
}

std::optional<FirmwareParts> checkFirmwareImage(const std::vector<uint8_t>& image, NerivoAPIDeviceType type) {
    // Guards the header loads and the subtraction below, which would wrap for a shorter image.
    if (image.size() < kFirmwareHeaderSize) {
        return std::nullopt;
    }
    const std::optional<uint32_t> tag = firmwareTagForType(type);
    // A type without a tag skips only this test; the CRC and the lengths still have to match.
    if (tag && loadLE<uint32_t>(image.data()) != *tag) {
        return std::nullopt;
    }
    const size_t bodySize = image.size() - kFirmwareHeaderSize;
    if (crc32(image.data() + kFirmwareHeaderSize, bodySize) != loadLE<uint32_t>(image.data() + 4)) {
        return std::nullopt;
    }
    FirmwareParts parts;
    parts.lengthA = loadLE<uint32_t>(image.data() + 8);
    parts.lengthB = loadLE<uint32_t>(image.data() + 12);
    // Summed in 64 bits: two large lengths must not wrap into a match.
    if (static_cast<uint64_t>(parts.lengthA) + parts.lengthB != bodySize) {
        return std::nullopt;
    }
    // With a lengthA of 100, part B starts at 116. The sum check above keeps both parts inside the
    // image.
    parts.offsetB = kFirmwareHeaderSize + parts.lengthA;
    return parts;
}

NerivoAPIRet readFirmwareFile(const std::string& path, std::vector<uint8_t>& bytes) {
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Only a regular file has a size worth reading: a folder or a device
    // would answer a meaningless one.
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return NerivoAPIRet_CannotOpenFile;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxFirmwareFileSize) {
        return NerivoAPIRet_InvalidFirmware;
    }
    try {
        // An empty file gives an empty vector and success; checkFirmwareImage then refuses it as
        // shorter than a header.
        bytes.assign(static_cast<size_t>(info.st_size), 0);
    } catch (const std::bad_alloc&) {
        return NerivoAPIRet_CannotOpenFile;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        // A signal interrupted the read before any data came, so it is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return NerivoAPIRet_CannotOpenFile;  // an error, or a file that shrank meanwhile
        }
        // read may deliver less than asked for, so the loop goes on from here.
        done += static_cast<size_t>(got);
    }
    return NerivoAPIRet_Success;
}

}  // namespace nerivo::detail
