// Cut-off and corrupted copies of capture files: every reader ends the file
// cleanly, never reads outside a block and never allocates beyond 1 MiB for
// one packet (the chunk it returns is bounded by the budget).

#include "byte_fixtures.h"
#include "capture_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

namespace {

std::atomic<bool> watchingAllocations{false};
std::atomic<size_t> largestAllocation{0};

}  // namespace

// Every allocation of the test program, so the largest one made while a
// damaged file is read can be checked.
void* operator new(size_t size) {
    if (watchingAllocations.load(std::memory_order_relaxed)) {
        size_t largest = largestAllocation.load();
        while (size > largest && !largestAllocation.compare_exchange_weak(largest, size)) {
        }
    }
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

using namespace byte_fixtures;
using namespace capture_test;

namespace {

constexpr int32_t kBudget = 65536;

// Reads the whole file as a download does; every chunk must be whole
// blocks within the budget.
void readThrough(const std::string& path, const std::string& what) {
    auto reader = FileFormatParser::create(path);
    if (!reader) {
        return;
    }
    for (int chunks = 0; chunks < 100000; ++chunks) {
        auto chunk = reader->extract(0, UINT64_MAX, kBudget);
        if (!chunk) {
            return;
        }
        ASSERT_LE(chunk->size(), static_cast<size_t>(kBudget)) << what;
        size_t at = 0;
        while (at < chunk->size()) {
            ASSERT_LE(at + 28, chunk->size()) << what;
            const uint32_t length = capture_bytes::load32(chunk->data() + at + 4);
            ASSERT_GE(length, 28u) << what;
            ASSERT_LE(at + length, chunk->size()) << what;
            at += length;
        }
    }
    FAIL() << what << ": never ends";
}

// The files damaged, one kind per test so that each fits the time limit of
// a sanitized run on a busy machine.
enum class Original { TextToPcapNg, TextToPcap, OddBlocks };

Bytes originalFile(Original kind, const TempFolder& folder) {
    std::vector<Frame> frames;
    for (int i = 0; i < 6; ++i) {
        frames.push_back({"1700000000." + std::to_string(500 + i), ethernetFrame(60 + 50 * i, static_cast<uint8_t>(i))});
    }
    std::string content;
    switch (kind) {
    case Original::TextToPcapNg: content = readWholeFile(text2pcap(folder, "t.pcapng", frames)); break;
    case Original::TextToPcap: content = readWholeFile(text2pcap(folder, "t.pcap", frames, "pcap")); break;
    case Original::OddBlocks:
        return join({sectionHeader(), interfaceBlock(0x8A), interfaceBlock(12), packetBlock(0, 99, 20),
                     interfaceBlock(6), packetBlock(2, 5, 7), sectionHeader(), interfaceBlock(),
                     packetBlock(0, 1, 3)});
    }
    return Bytes(content.begin(), content.end());
}

class DamagedFiles : public ::testing::TestWithParam<Original> {};

TEST_P(DamagedFiles, EndCleanly) {
    TempFolder folder;
    const Bytes original = originalFile(GetParam(), folder);
    std::mt19937 random(22);
    const std::string path = folder / "damaged";
    largestAllocation = 0;
    watchingAllocations = true;
    for (size_t cut = 0; cut < original.size(); ++cut) {
        writeWholeFile(path, std::string(original.begin(), original.begin() + static_cast<long>(cut)));
        readThrough(path, "cut at " + std::to_string(cut));
    }
    for (int flip = 0; flip < 400; ++flip) {
        Bytes damaged = original;
        for (int n = 0; n < 1 + flip % 3; ++n) {
            damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        }
        writeWholeFile(path, std::string(damaged.begin(), damaged.end()));
        readThrough(path, "flip " + std::to_string(flip));
    }
    watchingAllocations = false;
    EXPECT_LE(largestAllocation.load(), size_t{1} << 20);
}

std::string kindName(const ::testing::TestParamInfo<Original>& info) {
    const char* names[] = {"TextToPcapNg", "TextToPcap", "OddBlocks"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachKind, DamagedFiles,
                         ::testing::Values(Original::TextToPcapNg, Original::TextToPcap, Original::OddBlocks),
                         kindName);

}  // namespace
