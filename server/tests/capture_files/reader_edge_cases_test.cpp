// The readers on files built byte for byte: time resolutions, interface
// tables, size limits, refused files, and how windows and budgets cut.

#include "byte_fixtures.h"
#include "capture_files/fileformatparser.h"
#include "capture_files/pcapngformatparser.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <string>

using namespace byte_fixtures;

namespace {

constexpr uint64_t kSecond = 1000000000ull;

// The counter is shared by all tests of the run, so no fixture overwrites another in the same
// folder. That matters because a reader opens its file again at the first read, after detection.
std::string writeFixture(const TempFolder& folder, const Bytes& bytes) {
    static int count = 0;
    const std::string path = folder / ("fixture" + std::to_string(++count));
    writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// "none", or each packet of the chunk as "<time>@<interface id>".
std::string describe(const std::optional<CaptureBytes>& chunk) {
    if (!chunk) {
        return "none";
    }
    std::string text;
    // 28 bytes reach the end of a packet block's fixed fields: length at 4, interface id at 8,
    // time at 12 and 16. The step is the block's own length word, so the chunk must consist of
    // whole blocks.
    for (size_t at = 0; at + 28 <= chunk->size();) {
        const uint8_t* block = chunk->data() + at;
        const uint64_t time = uint64_t{capture_bytes::load32(block + 12)} << 32 | capture_bytes::load32(block + 16);
        text += (text.empty() ? "" : " ") + std::to_string(time) + "@" + std::to_string(capture_bytes::load32(block + 8));
        at += capture_bytes::load32(block + 4);
    }
    return text;
}

// One extract call and the text describe must give for it. Both window bounds are included, and
// the budget limits the size of the chunk in bytes.
struct Call {
    uint64_t start;
    uint64_t end;
    int32_t budget;
    const char* expected;
};

// A file and the calls made on a single reader of it, in order; each call goes on from where the
// one before stopped.
struct Case {
    const char* what;
    Bytes file;
    std::vector<Call> calls;
    // Handed to setMaxPacketLength for every case; with the default 0 a packet of 262,145 bytes is
    // still returned.
    uint32_t maxPacketLength = 0;
};

// "none" has several causes that the later calls of a case tell apart. At the end of the file, or
// after a block that ends it, it stays "none". When the next packet lies after the window or
// exceeds the budget, that packet is kept: time 50 is missed by [0, 40] and found by [45, 60]. An
// interface block in front of a kept packet may be read twice but must count once; counted twice,
// interface id 2 would exist and its packet would follow "11000@1".
TEST(ReaderEdgeCases, ExtractCutsAsTheFileAndWindowSay) {
    // Resolution 9 means nanoseconds, the unit of the output, so raw times in cases built on this
    // come out unchanged.
    const Bytes sectionAndInterface = join({sectionHeader(), interfaceBlock(9)});
    // The size limits sit exactly at 1 MiB with headers counted: 16 + 1,048,560 for a pcap record
    // and 32 + 1,048,544 for a pcapng block both make 1,048,576. A 64-byte packet is a block of 96
    // bytes, so a budget of 100 holds one and not two. Times are converted to nanoseconds,
    // rounding halves up: 3 * 1024 + 512 ticks of 2^-10 s are 3.5 s, and 5500 ticks of 10^-12 s
    // are 5.5 ns, which gives 6.
    const Case cases[] = {
        {"microsecond pcap", join({pcapHeader(), pcapRecord(1, 2, 10)}), {{0, kAll, 4096, "1000002000@0"}}},
        {"nanosecond pcap", join({pcapHeader(0xA1B23C4D), pcapRecord(1, 2, 10)}), {{0, kAll, 4096, "1000000002@0"}}},
        {"pcap record of 0 bytes", join({pcapHeader(), pcapRecord(1, 0, 0)}), {{0, kAll, 4096, "1000000000@0"}}},
        {"pcap record of 1,048,560 bytes", join({pcapHeader(), pcapRecord(1, 0, 1048560)}),
         {{0, kAll, 2 << 20, "1000000000@0"}}},
        {"pcap record of 1,048,561 bytes ends the file",
         join({pcapHeader(), pcapRecord(1, 0, 10), pcapRecord(2, 0, 1048561), pcapRecord(3, 0, 10)}),
         {{0, kAll, 2 << 20, "1000000000@0"}, {0, kAll, 2 << 20, "none"}}},
        {"pcapng block of 1 MiB", join({sectionAndInterface, packetBlock(0, 10, 1048544)}),
         {{0, kAll, 2 << 20, "10@0"}}},
        {"pcapng block beyond 1 MiB ends the file",
         join({sectionAndInterface, packetBlock(0, 10, 4), block(6, Bytes(16, 0), 0x100004), packetBlock(0, 11, 4)}),
         {{0, kAll, 4096, "10@0"}, {0, kAll, 4096, "none"}}},
        {"pcap with a header only", pcapHeader(), {{0, kAll, 4096, "none"}}},
        {"pcapng microseconds", join({sectionHeader(), interfaceBlock(6), packetBlock(0, 5, 10)}),
         {{0, kAll, 4096, "5000@0"}}},
        {"pcapng without a resolution: microseconds", join({sectionHeader(), interfaceBlock(), packetBlock(0, 5, 10)}),
         {{0, kAll, 4096, "5000@0"}}},
        {"pcapng 2^-10 rounds half up", join({sectionHeader(), interfaceBlock(0x8A), packetBlock(0, 3 * 1024 + 512, 10)}),
         {{0, kAll, 4096, "3500000000@0"}}},
        {"pcapng 2^0: whole seconds", join({sectionHeader(), interfaceBlock(0x80), packetBlock(0, 7, 10)}),
         {{0, kAll, 4096, "7000000000@0"}}},
        {"pcapng 2^-64: no window holds the packet",
         join({sectionHeader(), interfaceBlock(0xC0), interfaceBlock(9), packetBlock(0, 7, 10), packetBlock(1, 8, 10)}),
         {{0, kAll, 4096, "8@1"}}},
        {"pcapng 10^-12", join({sectionHeader(), interfaceBlock(12), packetBlock(0, 5000, 4), packetBlock(0, 5500, 4)}),
         {{0, kAll, 4096, "5@0 6@0"}}},
        {"interfaces 0 to 2 map to 0 and 1; id 3 ends the file",
         join({sectionHeader(), interfaceBlock(9), interfaceBlock(9), interfaceBlock(9), packetBlock(2, 10, 4),
               packetBlock(1, 11, 4), packetBlock(0, 12, 4), packetBlock(3, 13, 4), packetBlock(0, 14, 4)}),
         {{0, kAll, 4096, "10@0 11@1 12@0"}, {0, kAll, 4096, "none"}}},
        {"interface block after packets is added",
         join({sectionAndInterface, packetBlock(0, 10, 4), interfaceBlock(6), packetBlock(1, 11, 4)}),
         {{0, kAll, 4096, "10@0 11000@1"}}},
        {"interface block after packets is added once when read again",
         join({sectionAndInterface, packetBlock(0, 10, 4), interfaceBlock(6), packetBlock(1, 11, 4), packetBlock(2, 12, 4)}),
         {{0, 10, 4096, "10@0"}, {0, kAll, 4096, "11000@1"}}},
        {"second section starts a new interface table",
         join({sectionAndInterface, packetBlock(0, 10, 4), sectionHeader(), interfaceBlock(6), packetBlock(0, 11, 4)}),
         {{0, kAll, 4096, "10@0 11000@0"}}},
        {"misaligned block length ends the file",
         join({sectionAndInterface, packetBlock(0, 10, 4), block(99, Bytes(6, 0), 18), packetBlock(0, 11, 4)}),
         {{0, kAll, 4096, "10@0"}, {0, kAll, 4096, "none"}}},
        {"packet block shorter than 28 bytes is left out",
         join({sectionAndInterface, block(6, Bytes(12, 0)), packetBlock(0, 11, 4)}), {{0, kAll, 4096, "11@0"}}},
        {"pcapng without packets", sectionAndInterface, {{0, kAll, 4096, "none"}}},
        {"pcapng without interfaces", join({sectionHeader(), packetBlock(0, 10, 4)}), {{0, kAll, 4096, "none"}}},
        {"window bounds are included",
         join({sectionAndInterface, packetBlock(0, 10, 4), packetBlock(0, 20, 4), packetBlock(0, 30, 4),
               packetBlock(0, 40, 4)}),
         {{20, 30, 4096, "20@0 30@0"}, {0, kAll, 4096, "40@0"}}},
        {"budget of 100 bytes takes one 64-byte packet per call",
         join({sectionAndInterface, packetBlock(0, 10, 64), packetBlock(0, 20, 64)}),
         {{0, kAll, 100, "10@0"}, {0, kAll, 100, "20@0"}, {0, kAll, 100, "none"}}},
        {"first packet larger than the budget", join({sectionAndInterface, packetBlock(0, 10, 200)}),
         {{0, kAll, 100, "none"}, {0, kAll, 100, "none"}, {0, kAll, 4096, "10@0"}}},
        {"first packet after the window is read again by a later window",
         join({sectionAndInterface, packetBlock(0, 50, 4)}), {{0, 40, 4096, "none"}, {45, 60, 4096, "50@0"}}},
        {"packet above 262,144 bytes left out of a stream for tshark",
         join({sectionAndInterface, packetBlock(0, 10, 262145), packetBlock(0, 11, 262144)}),
         {{0, kAll, 1 << 20, "11@0"}},
         kTsharkMaxPacketLength},
        {"packet above 262,144 bytes kept otherwise",
         join({sectionAndInterface, packetBlock(0, 10, 262145), packetBlock(0, 11, 262144)}),
         {{0, kAll, 1 << 20, "10@0 11@0"}}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        auto reader = FileFormatParser::create(writeFixture(folder, c.file));
        ASSERT_TRUE(reader) << c.what;
        // Set before the first extract, so that the limit applies to every packet of the case.
        reader->setMaxPacketLength(c.maxPacketLength);
        for (const Call& call : c.calls) {
            EXPECT_EQ(describe(reader->extract(call.start, call.end, call.budget)), call.expected) << c.what;
        }
    }
}

TEST(ReaderEdgeCases, BlocksCarryThePacketPaddedToFourBytes) {
    TempFolder folder;
    // The lengths cover no data, each side of a four-byte boundary, and a larger packet whose
    // length is no multiple of four.
    for (uint32_t captured : {0u, 1u, 3u, 4u, 1514u}) {
        auto reader = FileFormatParser::create(writeFixture(folder, join({pcapHeader(), pcapRecord(1, 2, captured)})));
        ASSERT_TRUE(reader);
        const auto packet = reader->nextPacket();
        ASSERT_TRUE(packet);
        // 32 is the 28 bytes before the data plus the closing length word: 1514 captured bytes are
        // padded to 1516 and make a block of 1548.
        const size_t total = 32 + ((captured + 3u) & ~3u);
        ASSERT_EQ(packet->bytes.size(), total);
        EXPECT_EQ(capture_bytes::load32(packet->bytes.data() + 4), total);
        EXPECT_EQ(capture_bytes::load32(packet->bytes.data() + total - 4), total);
        EXPECT_EQ(packet->capturedLength(), captured);
        // For pcap the raw time is the record's two words as they stand, seconds high and fraction
        // low, not yet converted to nanoseconds.
        EXPECT_EQ(packet->rawTime, (1ull << 32) | 2);
    }
}

// Refusal happens in create, which returns an empty pointer, so no reader exists for these files.
// Several cases carry a packet that would be readable behind a good header, which leaves the
// header as the only ground for refusal.
TEST(ReaderEdgeCases, RefusedFiles) {
    const Bytes packets = packetBlock(0, 10, 4);
    const Bytes header = pcapHeader();
    Bytes bigEndianSection = sectionHeader();
    // Turns round the leading length and the byte-order word after it. The block type needs no
    // change, as 0A 0D 0D 0A reads the same both ways.
    std::reverse(bigEndianSection.begin() + 4, bigEndianSection.begin() + 8);
    std::reverse(bigEndianSection.begin() + 8, bigEndianSection.begin() + 12);
    // The values sit right beside accepted ones: 23 bytes of a 24-byte pcap header, a magic number
    // one higher than the microsecond one, and a section length of 0x100004, the first multiple of
    // four past 1 MiB.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"big-endian pcap", join({pcapHeader(0xD4C3B2A1), pcapRecord(1, 2, 10)})},
        {"other pcap magic", join({pcapHeader(0xA1B2C3D5), pcapRecord(1, 2, 10)})},
        {"pcap header cut short", Bytes(header.begin(), header.begin() + 23)},
        {"section of 8 bytes", join({sectionHeader(8), interfaceBlock(9), packets})},
        {"section beyond 1 MiB", join({sectionHeader(0x100004), interfaceBlock(9), packets})},
        {"big-endian section", join({bigEndianSection, interfaceBlock(9), packets})},
        {"first block not a section", join({interfaceBlock(9), packets})},
        {"empty file", {}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        EXPECT_FALSE(FileFormatParser::create(writeFixture(folder, c.file))) << c.what;
    }
    // A path that does not exist is answered like a refused file, with an empty pointer.
    EXPECT_FALSE(FileFormatParser::create(folder / "missing"));
}

TEST(ReaderEdgeCases, TimeHelpers) {
    EXPECT_EQ(PcapngFormatParser::powerOfTen(0), 1u);
    // 10^19 is the largest power of ten that fits 64 unsigned bits; the next exponent has to give
    // 1 instead of an overflowed product.
    EXPECT_EQ(PcapngFormatParser::powerOfTen(19), 10000000000000000000ull);
    EXPECT_EQ(PcapngFormatParser::powerOfTen(20), 1u);
    EXPECT_EQ(PcapngFormatParser::roundHalfUp(499999999.5), 500000000u);
    EXPECT_EQ(PcapngFormatParser::roundHalfUp(2.49), 2u);
    // 2^63 is beyond a signed 64-bit integer, so a conversion through one would fail here. 1e30 is
    // beyond the unsigned range too and must stop at its maximum.
    EXPECT_EQ(PcapngFormatParser::roundHalfUp(9223372036854775808.0), 9223372036854775808ull);
    EXPECT_EQ(PcapngFormatParser::roundHalfUp(1e30), UINT64_MAX);
}

// The first read after a file is opened reads ahead less than the later
// ones: records across either end, a section header longer than the first,
// and a packet nearly as large as the later ones come whole all the same.
TEST(ReaderEdgeCases, RecordsAcrossTheReadAheadWindowsComeWhole) {
    TempFolder folder;
    Bytes longSection;
    put32(longSection, 0x1A2B3C4D);
    put16(longSection, 1);
    put16(longSection, 0);
    put32(longSection, 0xFFFFFFFF);
    put32(longSection, 0xFFFFFFFF);
    // Makes the section block 100,028 bytes long, more than 64 KiB, so it cannot fit in a first
    // read of that size.
    longSection.resize(longSection.size() + 100000, 0);
    Bytes pcapng = join({block(0x0A0D0D0A, longSection), interfaceBlock(9)});
    Bytes pcap = pcapHeader(0xA1B23C4D);
    Bytes packets;
    std::string times;
    for (uint32_t i = 0; i < 40; ++i) {
        // Sizes that end records across 64 KiB and 1 MiB in ever different
        // places; one packet nearly as large as the later reads.
        const uint32_t captured = i == 20 ? 1048000 : 40001 + 997 * i;
        // With its 32 bytes of framing the largest packet makes a block of 1,048,032 bytes, still
        // under the 1 MiB at which a block ends the file.
        const Bytes packet = packetBlock(0, 1000 + i, captured);
        packets.insert(packets.end(), packet.begin(), packet.end());
        // The same packet sizes go into both files but the times differ: 1000 + i nanoseconds in
        // the pcapng file, one second plus i nanoseconds in the pcap file, which is what `times`
        // lists.
        const Bytes record = pcapRecord(1, i, captured);
        pcap.insert(pcap.end(), record.begin(), record.end());
        times += (times.empty() ? "" : " ") + std::to_string(kSecond + i) + "@0";
    }
    pcapng.insert(pcapng.end(), packets.begin(), packets.end());

    auto pcapngReader = FileFormatParser::create(writeFixture(folder, pcapng));
    ASSERT_TRUE(pcapngReader);
    // The packets come to about 3.4 MB; this budget lets them all arrive in one chunk, so a single
    // comparison covers every record that crosses a read boundary.
    const std::optional<CaptureBytes> fromPcapng = pcapngReader->extract(0, kAll, INT32_MAX);
    ASSERT_TRUE(fromPcapng);
    // The chunk holds packet blocks alone, without the section and interface blocks that stand
    // before them in the file.
    EXPECT_TRUE(*fromPcapng == packets);  // nanoseconds on interface 0: the blocks as they are

    auto pcapReader = FileFormatParser::create(writeFixture(folder, pcap));
    ASSERT_TRUE(pcapReader);
    EXPECT_EQ(describe(pcapReader->extract(0, kAll, INT32_MAX)), times);
}

// Descriptors of this process open on path.
int descriptorsOn(const std::string& path) {
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(folder)) {
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        // readlink adds no terminating zero, so the string is built from the returned length.
        // Entries that are not links, such as "." and "..", give -1 and count nothing. The path
        // must be spelled as the kernel reports it, absolute and free of links, or the count stays
        // 0.
        count += length > 0 && std::string(target, static_cast<size_t>(length)) == path;
    }
    ::closedir(folder);
    return count;
}

// Follows the descriptor through a reader's life for both formats: create closes the file again
// after looking at it, the first extract opens it and keeps it open, and destroying the reader
// closes it. Many readers can therefore be created without each holding a descriptor.
TEST(ReaderEdgeCases, DetectionLeavesTheFileClosedUntilTheFirstRead) {
    TempFolder folder;
    for (const Bytes& file : {join({pcapHeader(), pcapRecord(1, 2, 10)}),
                              join({sectionHeader(), interfaceBlock(9), packetBlock(0, 10, 4)})}) {
        const std::string path = writeFixture(folder, file);
        auto reader = FileFormatParser::create(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(descriptorsOn(path), 0);
        EXPECT_TRUE(reader->extract(0, kAll, 4096));
        // This also proves that descriptorsOn recognises the path, without which the zeros before
        // and after would say nothing.
        EXPECT_EQ(descriptorsOn(path), 1);
        reader.reset();
        EXPECT_EQ(descriptorsOn(path), 0);
    }
}

}  // namespace
