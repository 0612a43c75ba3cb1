/*
 * Picks the reader that matches a capture file's format and serves its packets by time window and
 * byte budget. detect() probes with isFormat() and closes the file, so the next read opens it
 * again through the same opener. Packets go from the subclass's readPacket() into scratch_, pass
 * the time and length tests of nextInWindow(), and are appended to a chunk by extract().
 * readOffset_ is the one read position: pread gets it as an argument, so going back is a mere
 * assignment and the read-ahead window can often serve the bytes again.
 */
#include "capture_files/fileformatparser.h"

#include "capture_files/pcapformatparser.h"
#include "capture_files/pcapngformatparser.h"
#include "core/configuration.h"
#include "core/timetext.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kReadAheadBytes = 1024 * 1024;
// The first read after the file is opened: a format check needs only the
// file's first block, and a download checks every file of its window before
// its first byte goes out. A megabyte there, written into fresh memory, cost
// a three-file window some 4 ms a file.
constexpr size_t kFirstReadAheadBytes = 64 * 1024;

// Section Header Block (28 bytes), then the same nanosecond Ethernet
// Interface Description Block (32 bytes) twice.
constexpr uint8_t kDownloadHeader[92] = {
    0x0A, 0x0D, 0x0D, 0x0A, 28, 0, 0, 0, 0x4D, 0x3C, 0x2B, 0x1A, 1, 0, 0, 0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 28, 0, 0, 0,
    1, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 9, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
    1, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 9, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
};

}  // namespace

FileFormatParser::FileFormatParser(std::string path) : path_(std::move(path)) {}

template <typename Reader>
std::unique_ptr<FileFormatParser> FileFormatParser::detect(const std::string& filePath, const Opener& opener) {
    std::unique_ptr<FileFormatParser> reader = std::make_unique<Reader>(filePath);
    // Must come before isFormat(), whose first read opens the file.
    reader->opener_ = opener;
    if (!reader->isFormat()) {
        return nullptr;
    }
    reader->closeFile();
    return reader;
}

std::unique_ptr<FileFormatParser> FileFormatParser::create(const CaptureRecord& record, const Opener& opener) {
    return create(record.filePath(), opener);
}

// Each format is probed by a reader of its own, so a file that cannot be opened is tried, and
// logged, twice.
std::unique_ptr<FileFormatParser> FileFormatParser::create(const std::string& filePath, const Opener& opener) {
    if (auto reader = detect<PcapngFormatParser>(filePath, opener)) {
        return reader;
    }
    return detect<PcapFormatParser>(filePath, opener);
}

std::optional<PacketBlock> FileFormatParser::nextPacket() {
    PacketBlock packet;
    if (!readPacket(packet)) {
        return std::nullopt;
    }
    return packet;
}

CaptureBytes FileFormatParser::outputHeader() { return CaptureBytes(std::begin(kDownloadHeader), std::end(kDownloadHeader)); }

// Asked only about packets inside the time window, so the warning does not appear for long packets
// before it.
bool FileFormatParser::keepsPacket(const PacketBlock& packet) const {
    if (maxPacketLength_ == 0 || packet.capturedLength() <= maxPacketLength_) {
        return true;
    }
    CV_LOG(LogWarning, "Leaving out the packet of %u bytes at %s of [%s]: tshark reads no packet above %u bytes",
           packet.capturedLength(), nanosecondsToString(packet.time).c_str(), path_.c_str(), maxPacketLength_);
    return false;
}

const PacketBlock* FileFormatParser::nextInWindow(uint64_t start, uint64_t end) {
    for (;;) {
        // On a reader fresh from create() this is where isFormat() stopped: byte 24 in a pcap
        // file, which is also where the first record starts. In a pcapng file, section or
        // interface blocks may lie between this offset and the packet; they are then read again
        // after a seek back.
        const int64_t packetOffset = readOffset_;
        if (!readPacket(scratch_)) {
            return nullptr;
        }
        // The first packet past the end stops the window, whatever times follow it. Going back
        // lets a call with a later window start with this packet.
        if (scratch_.time > end) {
            seek(packetOffset);
            return nullptr;
        }
        if (scratch_.time >= start && keepsPacket(scratch_)) {
            scratchOffset_ = packetOffset;
            return &scratch_;
        }
    }
}

std::optional<CaptureBytes> FileFormatParser::extract(uint64_t start, uint64_t end, int32_t budget) {
    // A zero or negative budget becomes 0, which no packet fits, so the result is none.
    const uint64_t limit = budget > 0 ? static_cast<uint64_t>(budget) : 0;
    CaptureBytes chunk;
    chunk.reserve(limit);
    while (const PacketBlock* packet = nextInWindow(start, end)) {
        // With a budget of 1000 and 900 bytes gathered, a block of 132 bytes would make 1032: the
        // chunk ends at 900 and the next call begins with that block.
        if (chunk.size() + packet->bytes.size() > limit) {
            seek(scratchOffset_);
            break;
        }
        chunk.insert(chunk.end(), packet->bytes.begin(), packet->bytes.end());
    }
    return chunk.empty() ? std::nullopt : std::optional<CaptureBytes>(std::move(chunk));
}

bool FileFormatParser::open() {
    nerivo::platform::UniqueFd file =
        opener_ ? opener_(path_) : nerivo::platform::UniqueFd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        CV_LOG(LogError, "Unable to open file [%s] with erc: %s", path_.c_str(), std::strerror(errno));
        return false;
    }
    file_ = std::move(file);
    windowLength_ = 0;
    readAheadBytes_ = kFirstReadAheadBytes;
    return true;
}

// Keeps readOffset_, so a later read opens the file again and goes on from the same place;
// nextInWindow() relies on this after detection.
void FileFormatParser::closeFile() {
    file_.reset();
    windowLength_ = 0;
    window_ = {};
}

// Each round copies from the window, reads a large remainder directly, or refills the window at
// the current position. readOffset_ moves only after the loop, so an error leaves it unchanged.
int64_t FileFormatParser::read(void* buffer, uint32_t count) {
    if (!file_ && !open()) {
        return -1;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const int64_t at = readOffset_ + static_cast<int64_t>(done);
        const bool inWindow = at >= windowStart_ && at < windowStart_ + static_cast<int64_t>(windowLength_);
        if (inWindow) {
            const size_t from = static_cast<size_t>(at - windowStart_);
            const size_t take = std::min<size_t>(count - done, windowLength_ - from);
            std::memcpy(out + done, window_.data() + from, take);
            done += take;
            continue;
        }
        // A remainder this large goes straight into the caller's buffer, which saves the copy
        // through the window.
        if (count - done >= kReadAheadBytes) {
            const ssize_t got = ::pread(file_.get(), out + done, count - done, at);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<size_t>(got);
            continue;
        }
        // The vector's size is what the read asks for; windowLength_ is what arrived, and bytes
        // past it are not served.
        window_.resize(readAheadBytes_);
        readAheadBytes_ = kReadAheadBytes;
        const ssize_t got = ::pread(file_.get(), window_.data(), window_.size(), at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // The buffer was resized and perhaps partly overwritten, so the old window no longer
            // counts.
            windowLength_ = 0;
            return -1;
        }
        windowStart_ = at;
        windowLength_ = static_cast<size_t>(got);
        if (got == 0) {
            break;
        }
    }
    readOffset_ += static_cast<int64_t>(done);
    return static_cast<int64_t>(done);
}

bool FileFormatParser::readExactly(void* buffer, uint32_t count) {
    const int64_t before = readOffset_;
    if (read(buffer, count) == static_cast<int64_t>(count)) {
        return true;
    }
    // A short read has already advanced readOffset_ by the bytes it got.
    seek(before);
    return false;
}

// Makes no system call and checks no bounds; an offset past the end shows up as a read of 0 bytes.
int64_t FileFormatParser::seek(int64_t offset) {
    readOffset_ = offset;
    return file_ ? offset : 0;
}
