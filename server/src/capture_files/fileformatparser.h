#pragma once

// Reads one capture file (pcap or pcapng) and cuts the packets of a time
// window out of it as pcapng Enhanced Packet Blocks in nanoseconds, in
// chunks bounded by a byte budget. A download writes outputHeader() once,
// then the chunks of every file in turn.
//
// One caller at a time: create, then extract until it gives none, then
// destroy. The file is opened by the first read, not by create, so a
// download over many files holds one descriptor per file only while it
// reads that file.

#include "capture_files/packet_block.h"
#include "index/capturerecord.h"
#include "platform/unique_fd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using CaptureBytes = std::vector<uint8_t>;

// tshark 4.0 stops reading a stream at a packet larger than this.
constexpr uint32_t kTsharkMaxPacketLength = 262144;

class FileFormatParser {
public:
    // How the reader opens its file, each time it does; by default the path
    // as it is, read-only. A failure leaves errno set.
    using Opener = std::function<nerivo::platform::UniqueFd(const std::string& path)>;

    // A reader for the file's format (pcapng tried first); none when the file
    // cannot be opened or is neither format. The file is closed again.
    static std::unique_ptr<FileFormatParser> create(const CaptureRecord& record, const Opener& opener = {});
    static std::unique_ptr<FileFormatParser> create(const std::string& filePath, const Opener& opener = {});

    virtual ~FileFormatParser() = default;
    FileFormatParser(const FileFormatParser&) = delete;
    FileFormatParser& operator=(const FileFormatParser&) = delete;

    // The next packet; none at the end of the file or at a record the reader
    // cannot use (which ends the file too).
    std::optional<PacketBlock> nextPacket();

    // The 92-byte pcapng header of a download: a section and two nanosecond
    // Ethernet interfaces, 0 and 1.
    static CaptureBytes outputHeader();

    // The next packet with start <= time <= end, as the block the download
    // writes; it stays valid until the next call on this reader. None at the
    // end of the file or at the first packet after end (the reader stays at
    // that packet).
    const PacketBlock* nextInWindow(uint64_t start, uint64_t end);

    // The packets with start <= time <= end that come next, at most budget
    // bytes of them. None at the end of the file, at a first packet after
    // end, or at a first packet in range larger than the budget (the reader
    // stays at that packet). The packet that stopped a chunk is read again by
    // the next call.
    std::optional<CaptureBytes> extract(uint64_t start, uint64_t end, int32_t budget);

    virtual bool isFormat() = 0;

    // Up to count bytes at the read offset; 0 at the end of the file, -1 when
    // the file cannot be opened (logged) or read.
    int64_t read(void* buffer, uint32_t count);
    // The new read offset; 0 while the file is not open.
    int64_t seek(int64_t offset);
    int64_t readOffset() const { return readOffset_; }

    // Packets whose captured length is above this are left out by extract,
    // with a log line; 0 keeps every packet. A download that feeds tshark
    // sets kTsharkMaxPacketLength.
    void setMaxPacketLength(uint32_t bytes) { maxPacketLength_ = bytes; }

    const std::string& path() const { return path_; }
    bool isOpen() const { return file_.valid(); }
    void closeFile();

protected:
    explicit FileFormatParser(std::string path);

    // Fills packet with the next packet; false as nextPacket's none.
    virtual bool readPacket(PacketBlock& packet) = 0;

    // read() that fails unless it gets exactly count bytes; the read offset
    // goes back where it was on failure, so a cut-off record stays unread.
    bool readExactly(void* buffer, uint32_t count);

private:
    template <typename Reader>
    static std::unique_ptr<FileFormatParser> detect(const std::string& filePath, const Opener& opener);
    bool open();
    bool keepsPacket(const PacketBlock& packet) const;

    std::string path_;
    Opener opener_;
    nerivo::platform::UniqueFd file_;
    int64_t readOffset_ = 0;
    uint32_t maxPacketLength_ = 0;
    // Records are small and many: they are served from one read-ahead
    // window over the file instead of one system call each.
    std::vector<uint8_t> window_;
    size_t readAheadBytes_ = 0;  // of the next fill
    int64_t windowStart_ = 0;
    size_t windowLength_ = 0;
    PacketBlock scratch_;
    // Where the packet last given by nextInWindow starts in the file.
    int64_t scratchOffset_ = 0;
};
