#pragma once

// Capture files for the reader tests: made by the Wireshark programs from
// hex dumps, or by hand byte for byte; downloads cut from them; and what
// tshark lists of a file.

#include "capture_files/fileformatparser.h"
#include "capture_tools.h"
#include "device_clock.h"
#include "disk_dump_session.h"
#include "eventually.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace capture_test {

using nerivo::testing::runTool;

// One packet of a hex-dump fixture.
struct Frame {
    std::string time;  // "<seconds>.<fraction>"
    std::vector<uint8_t> bytes;
};

// An Ethernet/IPv4 frame of `length` bytes (at least 34) whose last address
// byte and filling tell packets apart.
inline std::vector<uint8_t> ethernetFrame(size_t length, uint8_t tag) {
    std::vector<uint8_t> frame = {0x02, 0, 0, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0x01, 0x08, 0x00,
                                  0x45, 0, 0,    0, 0, 0,    0x40, 0, 0x40, 17, 0, 0,
                                  10,   0, 0,    1, 10, 0,   0,    tag};
    const size_t ipLength = length - 14;
    frame[16] = static_cast<uint8_t>(ipLength >> 8);
    frame[17] = static_cast<uint8_t>(ipLength);
    while (frame.size() < length) {
        frame.push_back(static_cast<uint8_t>(frame.size() * 7 + tag));
    }
    return frame;
}

inline std::string hexDump(const std::vector<Frame>& frames) {
    std::string text;
    char piece[16];
    for (const Frame& frame : frames) {
        for (size_t offset = 0; offset < frame.bytes.size(); offset += 16) {
            if (offset == 0) {
                text += frame.time + " ";
            }
            std::snprintf(piece, sizeof piece, "%06zx", offset % 0x1000000);
            text += piece;
            for (size_t i = offset; i < frame.bytes.size() && i < offset + 16; ++i) {
                std::snprintf(piece, sizeof piece, " %02x", frame.bytes[i]);
                text += piece;
            }
            text += "\n";
        }
        text += "\n";
    }
    return text;
}

inline void runOrFail(const std::vector<std::string>& arguments) {
    const auto result = runTool(arguments);
    ASSERT_EQ(result.exitStatus, 0) << arguments.front() << ": " << result.err;
}

// pcapng with nanosecond times (what text2pcap writes).
inline std::string text2pcap(const TempFolder& folder, const std::string& name, const std::vector<Frame>& frames,
                             const std::string& format = "pcapng") {
    const std::string dump = folder / (name + ".txt");
    writeWholeFile(dump, hexDump(frames));
    const std::string path = folder / name;
    runOrFail({"text2pcap", "-q", "-t", "%s.%f", "-F", format, dump, path});
    return path;
}

inline std::string editcap(const TempFolder& folder, const std::string& name, const std::string& source,
                           const std::string& format) {
    const std::string path = folder / name;
    runOrFail({"editcap", "-F", format, source, path});
    return path;
}

// Every packet's time, lengths and bytes as tshark sees them (of the
// packets `filter` keeps, when one is given), one line per packet: "time
// <tab> length <tab> captured length <space> bytes in hex". Interface ids are
// left out (downloads put every packet on interface 0 or 1). One tshark run
// a listing: its start-up is most of a run's cost.
inline std::vector<std::string> listing(const std::string& path, const std::string& filter = "") {
    std::vector<std::string> arguments = {"tshark", "-r", path, "-T", "ek", "-x", "-J", "frame"};
    if (!filter.empty()) {
        arguments.insert(arguments.end(), {"-Y", filter});
    }
    const auto result = runTool(arguments);
    EXPECT_EQ(result.exitStatus, 0) << path << ": " << result.err;
    std::vector<std::string> packets;
    for (const std::string& line : nerivo::testing::lines(result.out)) {
        const nlohmann::json document = nlohmann::json::parse(line, nullptr, false);
        if (!document.is_object() || !document.contains("layers")) {
            continue;  // the index lines between the packets
        }
        const nlohmann::json& layers = document["layers"];
        const nlohmann::json& frame = layers.at("frame");
        packets.push_back(frame.at("frame_frame_time_epoch").get<std::string>() + "\t" +
                          frame.at("frame_frame_len").get<std::string>() + "\t" +
                          frame.at("frame_frame_cap_len").get<std::string>() + " " +
                          layers.at("frame_raw").get<std::string>());
    }
    return packets;
}

// The first packet where two listings differ, or their counts.
inline void expectSameListing(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                              const std::string& what) {
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << what << ": packet " << i << " differs:\n  " << actual[i].substr(0, 200) << "\nexpected\n  "
                          << expected[i].substr(0, 200);
            return;
        }
    }
    EXPECT_EQ(actual.size(), expected.size()) << what;
}

// The download of [start, end] from the files: the header, then every
// chunk the readers give with this budget.
inline CaptureBytes download(const std::vector<std::string>& paths, uint64_t start, uint64_t end,
                             int32_t budget = 1 << 20) {
    CaptureBytes out = FileFormatParser::outputHeader();
    for (const std::string& path : paths) {
        auto reader = FileFormatParser::create(path);
        EXPECT_TRUE(reader) << path;
        if (!reader) {
            continue;
        }
        while (auto chunk = reader->extract(start, end, budget)) {
            out.insert(out.end(), chunk->begin(), chunk->end());
        }
    }
    return out;
}

inline std::string writeBytes(const std::string& path, const CaptureBytes& bytes) {
    writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// A disk dump of the emulator: a short run of its traffic on both ports
// (TCP and UDP between 10.0.0.x and 10.0.1.x).
inline std::string emulatorDump(const TempFolder& folder) {
    using namespace nerivo::emulator;
    EventHub events;
    DiskDumpSettings settings;
    settings.path = folder / "dump.pcapng";
    settings.cacheSize = 16ull << 20;
    DiskDumpSession session(1, settings, TrafficModel(5, hostRealTimeNs(), 2000), 0, events);
    EXPECT_TRUE(nerivo::testing::eventually([&] { return session.status().bytesWritten > 50000; }));
    session.stop();
    return settings.path;
}

}  // namespace capture_test
