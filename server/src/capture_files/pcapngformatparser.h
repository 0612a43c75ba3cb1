#pragma once

// pcapng files in little-endian order, as capture programs write them:
// several sections, each with its own interface table; interface blocks
// before or between packets; any timestamp resolution.

#include "capture_files/fileformatparser.h"

#include <vector>

class PcapngFormatParser : public FileFormatParser {
public:
    explicit PcapngFormatParser(std::string path);

    bool isFormat() override;

    // One whole block at the read offset into block; false at the end of the
    // file or at a length outside 12 to 1 MiB or not a multiple of 4 (the
    // read offset then stays at the block).
    bool readBlock(PcapngBlock& block);

    // Builds the interface table from the blocks before the first packet,
    // once; false when it found no interface.
    bool scanInterfaces();

    enum class TimeConversion { Done, UnknownInterface, NoUsableTime };
    // Sets the packet's time in nanoseconds and rewrites its block onto
    // interface (id & 1) of the download header with that time.
    TimeConversion convertTime(PacketBlock& packet) const;

    // 10^exponent for 0 to 19; 1 above.
    static uint64_t powerOfTen(uint32_t exponent);
    // Truncates a non-negative value and adds 1 for a remainder of at least
    // one half; values beyond 64 bits give the largest.
    static uint64_t roundHalfUp(double value);

    const std::vector<PcapngInterface>& interfaces() const { return interfaces_; }

protected:
    bool readPacket(PacketBlock& packet) override;

private:
    // readBlock for the file's content (not detection): says why a
    // misaligned block ends the file.
    bool readContentBlock(PcapngBlock& block);
    // Section and interface blocks change the interface table, each once
    // even when extract sets the reader back before them.
    void applyTableBlock(int64_t offset, const PcapngBlock& block);

    bool scanned_ = false;
    std::vector<PcapngInterface> interfaces_;
    int64_t tableBuiltTo_ = 0;
    PcapngBlock block_;
    uint32_t misalignedLength_ = 0;  // of the block the last readBlock refused
    // Set at a packet on an interface the file never described: its block
    // is consumed already, so only this keeps later calls from reading on.
    bool ended_ = false;
};
