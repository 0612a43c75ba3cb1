#pragma once

// Capture files for the download benchmarks, written by the emulator's own
// disk-dump code (its traffic model, frame builder and pcapng writer).

#include "frame_builder.h"
#include "pcapng_writer.h"
#include "traffic_model.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

struct CaptureFile {
    std::string path;
    uint64_t firstNs = 0;
    uint64_t lastNs = 0;
};

// As a device's disk dump writes it: the capture header, then every frame
// of both ports that is due from fromNs on, without the ones with a CRC
// error, until the file holds about `bytes`.
inline CaptureFile writeDump(const std::string& path, const nerivo::emulator::TrafficModel& traffic, uint64_t fromNs,
                             uint64_t bytes) {
    namespace emulator = nerivo::emulator;
    CaptureFile file{path, 0, 0};
    std::FILE* out = std::fopen(path.c_str(), "wb");
    emulator::pcapng::Bytes buffer = emulator::pcapng::captureHeader();
    uint64_t written = 0;
    uint64_t at = fromNs;
    constexpr uint64_t kSliceNs = 10000000;
    while (written + buffer.size() < bytes) {
        traffic.forEachFrame(at, at + kSliceNs, [&](const emulator::SyntheticFrame& frame) {
            if (frame.crcError || frame.timestampNs < at) {
                return;
            }
            const size_t offset = buffer.size();
            buffer.resize(offset + emulator::pcapng::enhancedPacketLength(emulator::capturedLength(frame)));
            emulator::writeCapturedFrame(buffer.data() + offset, frame, 0);
            file.firstNs = file.firstNs == 0 ? frame.timestampNs : file.firstNs;
            file.lastNs = frame.timestampNs;
        });
        at += kSliceNs;
        if (buffer.size() >= (8u << 20)) {
            written += std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    std::fclose(out);
    return file;
}

}  // namespace bench
