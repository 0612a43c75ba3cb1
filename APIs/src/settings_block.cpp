/*
 * Translates the device's settings block between raw bytes, words and the two public records.
 * Single-bit settings are driven by tables that decoding and merging share, while wider values go
 * through shift-and-width fields. A change runs fromBytes, then a merge, then toBytes, with
 * settings.cpp holding the device's write lock around the sequence. Merging starts from the words
 * just read, so bits outside the tables and fields survive, except in W4, which is rebuilt.
 */
#include "settings_block.h"

#include "byte_codec.h"

#include <optional>

namespace nerivo::detail {

namespace {

using Features = NerivoAPIDeviceFeatures;
using PortSpeed = NerivoAPIPortSpeed;

constexpr size_t W0 = 0, W1 = 1, W2 = 2, W4 = 4;

// The member pointer ties a record field to its bit, so one row serves both directions and a new
// flag needs no further code.
struct FeatureFlag {
    NerivoAPIState Features::*field;
    size_t word;
    uint32_t mask;
};

// Masks must stay clear of the other users of the same word: W1 bit 28 lies above the port bits,
// and W2 bits 0, 1 and 6 lie between the fields declared below.
constexpr FeatureFlag kFeatureFlags[] = {
    {&Features::TransmitCrcErrors, W0, 1u << 0},  {&Features::KeepCRC32Field, W0, 1u << 1},
    {&Features::SyncTimestamps, W0, 1u << 3},     {&Features::Slicing, W0, 1u << 5},
    {&Features::InlineMode, W0, 1u << 6},         {&Features::DisablePortA, W0, 1u << 19},
    {&Features::DisablePortB, W0, 1u << 20},      {&Features::Loopback, W0, 1u << 24},
    {&Features::StatisticsOnly, W0, 1u << 25},    {&Features::EnableTimestamps, W1, 1u << 28},
    {&Features::PPSOutput, W2, 1u << 0},          {&Features::WaitForSync, W2, 1u << 1},
    {&Features::ForcePPSGeneration, W2, 1u << 6},
};

// W1 bits of port A; port B uses the same bits shifted up by 8. The
// 1000 Mb/s ability has two bits: either one reads as set, both are written.
struct PortFlag {
    NerivoAPIState PortSpeed::*field;
    uint32_t maskPortA;
};

// Port A takes W1 bits 0-6 and 16-19, so the shift by 8 puts port B on bits 8-14 and 24-27 without
// overlap.
constexpr PortFlag kPortFlags[] = {
    {&PortSpeed::auto_negotiation, 1u << 6},   {&PortSpeed::_1000tx_fd, 3u << 4},
    {&PortSpeed::_100tx_fd, 1u << 3},          {&PortSpeed::_100tx_hd, 1u << 2},
    {&PortSpeed::_10tx_fd, 1u << 1},           {&PortSpeed::_10tx_hd, 1u << 0},
    {&PortSpeed::asymmetric_pause, 1u << 17},  {&PortSpeed::symmetric_pause, 1u << 16},
    {&PortSpeed::master, 1u << 19},            {&PortSpeed::force_master_slave, 1u << 18},
};
constexpr unsigned kPortBShift = 8;

// A field of `width` bits at `shift` within a word.
struct BitField {
    unsigned shift;
    uint32_t width;

    uint32_t get(uint32_t word) const { return (word >> shift) & ((1u << width) - 1); }
    // Replaces only this field's bits. Excess high bits of the value are cut off silently, so
    // callers check ranges first: 4 put into a two-bit field would store 0.
    void put(uint32_t& word, uint32_t value) const {
        const uint32_t mask = ((1u << width) - 1) << shift;
        word = (word & ~mask) | ((value << shift) & mask);
    }
};

constexpr BitField kTimeInitSource{2, 3};      // W2
constexpr BitField kPpsCompensation{8, 16};    // W2
constexpr BitField kPortAMoment{24, 2};        // W2
constexpr BitField kPortBMoment{26, 2};        // W2
constexpr BitField kSlicingLength{0, 16};      // W4
constexpr BitField kHwFirmwareId{16, 2};       // W4
constexpr uint8_t kHighestHwFirmwareId = 3;

int32_t flagOf(uint32_t word, uint32_t mask) { return (word & mask) != 0 ? 1 : 0; }

// With a two-bit mask such as 3u << 4, setting raises both bits and clearing drops both.
void applyState(uint32_t& word, uint32_t mask, NerivoAPIState value) {
    if (value == NerivoAPIState_DontCare) {
        return;
    }
    word = value != 0 ? (word | mask) : (word & ~mask);
}

// The block stores the time source inverted: None is 0, System is 3.
std::optional<uint32_t> timeSourceToRaw(NerivoAPITimeSource source) {
    switch (source) {
    case NerivoAPITimeSource_System: return 3;
    case NerivoAPITimeSource_RTC: return 2;
    case NerivoAPITimeSource_GPS: return 1;
    case NerivoAPITimeSource_None: return 0;
    default: return std::nullopt;
    }
}

// The subtraction mirrors timeSourceToRaw only while the enum runs System 0, RTC 1, GPS 2, None 3.
// The field is three bits wide, so raw values 4 to 7 can arrive and read as None.
NerivoAPITimeSource timeSourceFromRaw(uint32_t raw) {
    return raw <= 3 ? static_cast<NerivoAPITimeSource>(3 - raw) : NerivoAPITimeSource_None;
}

uint32_t momentToRaw(NerivoAPITimestampMoment moment) {
    switch (moment) {
    case NerivoAPITimestampMoment_Ingress: return 1;
    case NerivoAPITimestampMoment_Egress: return 2;
    default: return 0;
    }
}

// Raw 0 and 3 both read as Capture, and momentToRaw turns Capture back into 0, so a stored 3 does
// not survive a read followed by a write of the same record.
NerivoAPITimestampMoment momentFromRaw(uint32_t raw) {
    switch (raw) {
    case 1: return NerivoAPITimestampMoment_Ingress;
    case 2: return NerivoAPITimestampMoment_Egress;
    default: return NerivoAPITimestampMoment_Capture;
    }
}

void applyMoment(uint32_t& word, const BitField& field, NerivoAPITimestampMoment moment) {
    if (moment != NerivoAPIState_DontCare) {
        field.put(word, momentToRaw(moment));
    }
}

}  // namespace

// Word i comes from bytes 4 * i to 4 * i + 3, so W4 starts at byte 16; toBytes uses the same
// offsets.
SettingsBlock SettingsBlock::fromBytes(const uint8_t (&bytes)[kSettingsBlockSize]) {
    SettingsBlock block;
    for (size_t i = 0; i < block.words.size(); ++i) {
        block.words[i] = loadLE<uint32_t>(bytes + 4 * i);
    }
    return block;
}

void SettingsBlock::toBytes(uint8_t (&bytes)[kSettingsBlockSize]) const {
    for (size_t i = 0; i < words.size(); ++i) {
        storeLE<uint32_t>(bytes + 4 * i, words[i]);
    }
}

NerivoAPIDeviceFeatures decodeFeatures(const SettingsBlock& block) {
    NerivoAPIDeviceFeatures features{};
    for (const FeatureFlag& flag : kFeatureFlags) {
        features.*flag.field = flagOf(block.words[flag.word], flag.mask);
    }
    const uint32_t w2 = block.words[W2];
    features.TimeInitSource = timeSourceFromRaw(kTimeInitSource.get(w2));
    features.PPSCompensation = static_cast<uint16_t>(kPpsCompensation.get(w2));
    features.PortATimestampMoment = momentFromRaw(kPortAMoment.get(w2));
    features.PortBTimestampMoment = momentFromRaw(kPortBMoment.get(w2));
    features.SlicingLength = static_cast<uint16_t>(kSlicingLength.get(block.words[W4]));
    features.HWFirmwareId = static_cast<uint8_t>(kHwFirmwareId.get(block.words[W4]));
    return features;
}

NerivoAPIRet mergeFeatures(const NerivoAPIDeviceFeatures& features, SettingsBlock& block) {
    // All edits go to a copy, so either error return below leaves the caller's block as it was.
    SettingsBlock merged = block;
    for (const FeatureFlag& flag : kFeatureFlags) {
        applyState(merged.words[flag.word], flag.mask, features.*flag.field);
    }
    uint32_t& w2 = merged.words[W2];
    if (features.TimeInitSource != NerivoAPIState_DontCare) {
        std::optional<uint32_t> raw = timeSourceToRaw(features.TimeInitSource);
        if (!raw) {
            return NerivoAPIRet_Unsupported;
        }
        kTimeInitSource.put(w2, *raw);
    }
    // The compensation has no "don't care" value: each successful merge overwrites it, so a caller
    // who wants to keep it must pass the current one. The same holds for the slicing length and
    // firmware index.
    kPpsCompensation.put(w2, features.PPSCompensation);
    applyMoment(w2, kPortAMoment, features.PortATimestampMoment);
    applyMoment(w2, kPortBMoment, features.PortBTimestampMoment);

    // Checked before the write because the two-bit field would otherwise cut the index down to a
    // different valid one.
    if (features.HWFirmwareId > kHighestHwFirmwareId) {
        return NerivoAPIRet_InvalidFirmware;
    }
    // W4 holds nothing else the device keeps: it is rewritten whole.
    merged.words[W4] = 0;
    // A slicing length of 1500 (0x05DC) with firmware index 2 makes W4 0x000205DC.
    kSlicingLength.put(merged.words[W4], features.SlicingLength);
    kHwFirmwareId.put(merged.words[W4], features.HWFirmwareId);

    block = merged;
    return NerivoAPIRet_Success;
}

NerivoAPIPortsSpeed decodePortsSpeed(const SettingsBlock& block) {
    NerivoAPIPortsSpeed speed{};
    const uint32_t w1 = block.words[W1];
    for (const PortFlag& flag : kPortFlags) {
        speed.portA.*flag.field = flagOf(w1, flag.maskPortA);
        // Auto-negotiation is 0x40 for port A and 0x4000 for port B.
        speed.portB.*flag.field = flagOf(w1, flag.maskPortA << kPortBShift);
    }
    return speed;
}

void mergePortsSpeed(const NerivoAPIPortsSpeed& speed, SettingsBlock& block) {
    // Edits the block in place, with no copy, because no port value can be rejected halfway.
    uint32_t& w1 = block.words[W1];
    for (const PortFlag& flag : kPortFlags) {
        applyState(w1, flag.maskPortA, speed.portA.*flag.field);
        applyState(w1, flag.maskPortA << kPortBShift, speed.portB.*flag.field);
    }
}

}  // namespace nerivo::detail
