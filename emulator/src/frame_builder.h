#pragma once

// The bytes of the traffic model's frames: valid Ethernet II / IPv4 / TCP or
// UDP frames of the model's lengths, as a capture holds them (without the
// frame check sequence), with correct IPv4, TCP and UDP checksums.

#include "pcapng_writer.h"
#include "traffic_model.h"

#include <cstdint>

namespace nerivo::emulator {

constexpr uint32_t kFrameCheckSequenceLength = 4;

// Bytes captured of a frame: its wire length without the check sequence.
uint32_t capturedLength(const SyntheticFrame& frame);

// Writes the capturedLength(frame) bytes of the frame.
void buildFrame(const SyntheticFrame& frame, uint8_t* out);

// Appends the frame as an Enhanced Packet Block of its port's interface,
// stamped with the device clock (the model's time plus the clock offset).
void appendCapturedFrame(pcapng::Bytes& out, const SyntheticFrame& frame, int64_t clockOffsetNs);
// The same block written at `at`, which has room for it; answers its length.
size_t writeCapturedFrame(uint8_t* at, const SyntheticFrame& frame, int64_t clockOffsetNs);

}  // namespace nerivo::emulator
