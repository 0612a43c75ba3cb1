// Traffic statistics in the two layouts: per-port counter blocks (layout 1)
// or the sixteen configurable counters (layout 2), each followed by the
// device-wide values of two further requests.

#include "byte_codec.h"
#include "capability_bits.h"
#include "device_registry.h"
#include "export_guard.h"
#include "request_codes.h"
#include "transport.h"

#include <ctime>

using namespace nerivo::detail;

namespace {

constexpr size_t kLayout1ReplySize = 160;
constexpr size_t kLayout2ReplySize = 128;
constexpr size_t kSecondBlockOffset = 64;
constexpr size_t kLinkUpOffset = 128;
constexpr size_t kLinkDownOffset = 136;
constexpr size_t kIntervalOffset = 144;
constexpr size_t kSignatureOffset = 152;
constexpr uint64_t kSignature = 0x0D0C0B0A03020100ull;

// The device counts time in 20 ns ticks: 50,000 to the millisecond.
constexpr uint64_t kTicksPerMs = 50000;
// Bytes a 10 Mb/s link carries in one tick.
constexpr float kBytesPerTickAt10M = 0.025f;

// Milliseconds since the host started, as the host's tick counter counts
// them (time spent suspended included).
uint64_t hostTickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Link speed code (two bits of the speed byte) to the multiple of 10 Mb/s.
uint32_t speedFactor(uint8_t code) {
    switch (code & 0b11) {
    case 0b00: return 100;  // 1 Gb/s
    case 0b10: return 10;   // 100 Mb/s
    default: return 1;      // 10 Mb/s
    }
}

uint64_t maximumBytes(uint64_t intervalTicks, uint32_t factor) {
    const float bytes = static_cast<float>(factor) * (static_cast<float>(intervalTicks) * kBytesPerTickAt10M);
    // Past the range of u64 the conversion would be undefined; saturate.
    constexpr float kTwoTo64 = 18446744073709551616.0f;
    return bytes >= kTwoTo64 ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

void decodePortBlock(const WireRecord<kLayout1ReplySize>& reply, size_t offset, uint64_t maxBytes,
                     NerivoAPIPortStatistics& port) {
    auto word = [&](size_t at) { return reply.get<uint64_t>(offset + at); };
    port.bytes = word(0);
    port.less_than_64 = word(8);
    port.between_64_and_1518 = word(16);
    port.more_than_1518 = word(24);
    port.crc_error = word(32);
    port.jabber = word(40);
    port.collision = word(48);
    port.hardware_dropped_packets = word(56);
    port.maximum_bytes = maxBytes;
    port.total_valid = port.less_than_64 + port.between_64_and_1518 + port.more_than_1518;
    port.total_invalid = port.crc_error + port.jabber + port.collision;
}

NerivoAPIRet readPerPortStatistics(uint32_t deviceId, NerivoAPICapabilities mask, NerivoAPIStatisticsLayout1& out) {
    WireRecord<kLayout1ReplySize> reply;
    const int32_t transport =
        sendControlRequest(deviceId, code::ReadStatistics1, nullptr, 0, reply.data(), reply.size());
    if (NerivoAPIRet ret = readRule(transport, reply.size()); ret != 0) {
        return ret;
    }
    const bool portAFirst = (mask & (capability::SpanPorts | capability::BasicLink)) != 0;
    uint32_t factorA = 1;
    uint32_t factorB = 1;
    if (portAFirst) {
        // An unreadable speed byte counts as 0: both links at 1 Gb/s.
        uint8_t speed = 0;
        if (sendControlRequest(deviceId, code::ReadLinkSpeedByte, nullptr, 0, &speed, 1) != 1) {
            speed = 0;
        }
        factorA = speedFactor(speed);
        factorB = speedFactor(speed >> 4);
    }
    if (reply.get<uint64_t>(kSignatureOffset) != kSignature) {
        return NerivoAPIRet_Failure;
    }
    const uint64_t interval = reply.get<uint64_t>(kIntervalOffset);
    NerivoAPIPortStatistics& first = portAFirst ? out.portA : out.portB;
    NerivoAPIPortStatistics& second = portAFirst ? out.portB : out.portA;
    decodePortBlock(reply, 0, maximumBytes(interval, portAFirst ? factorA : factorB), first);
    decodePortBlock(reply, kSecondBlockOffset, maximumBytes(interval, portAFirst ? factorB : factorA), second);
    out.linkUpDuration = reply.get<uint64_t>(kLinkUpOffset) / kTicksPerMs;
    out.lastLinkDownDuration = reply.get<uint64_t>(kLinkDownOffset) / kTicksPerMs;
    return NerivoAPIRet_Success;
}

NerivoAPIRet readCounterValues(uint32_t deviceId, NerivoAPIStatisticsLayout2& out) {
    WireRecord<kLayout2ReplySize> reply;
    const int32_t transport =
        sendControlRequest(deviceId, code::ReadStatistics2, nullptr, 0, reply.data(), reply.size());
    if (NerivoAPIRet ret = readRule(transport, reply.size()); ret != 0) {
        return ret;
    }
    for (size_t i = 0; i < NERIVO_API_COUNTERS; ++i) {
        out.counters[i] = reply.get<uint64_t>(8 * i);
    }
    return NerivoAPIRet_Success;
}

// The value of the software-drop request and the two-word tail.
NerivoAPIRet readDeviceWideValues(uint32_t deviceId, NerivoAPIStatistics& statistics, uint64_t& bogusBytes,
                                  uint64_t& totalPackets) {
    WireRecord<8> dropped;
    int32_t transport =
        sendControlRequest(deviceId, code::ReadSoftwareDropped, nullptr, 0, dropped.data(), dropped.size());
    if (NerivoAPIRet ret = readRule(transport, dropped.size()); ret != 0) {
        return ret;
    }
    statistics.softwareDroppedPackets = dropped.get<uint64_t>(0);

    WireRecord<16> tail;
    transport = sendControlRequest(deviceId, code::ReadStatisticsTail, nullptr, 0, tail.data(), tail.size());
    if (NerivoAPIRet ret = readRule(transport, tail.size()); ret != 0) {
        return ret;
    }
    bogusBytes = tail.get<uint64_t>(0);
    totalPackets = tail.get<uint64_t>(8);
    return NerivoAPIRet_Success;
}

}  // namespace

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetStatistics(uint32_t deviceId, NerivoAPIStatistics* statistics) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        const NerivoAPICapabilities mask = NerivoAPIGetDeviceCapabilitiesEx(deviceId);
        // Layout 2 fills only its own members: the rest of the record stays
        // as the caller left it.
        uint64_t* bogusBytes = nullptr;
        uint64_t* totalPackets = nullptr;
        if (mask & capability::PerPortStatistics) {
            statistics->layout = 1;
            if (NerivoAPIRet ret = readPerPortStatistics(deviceId, mask, statistics->data.v1); ret != 0) {
                return ret;
            }
            bogusBytes = &statistics->data.v1.bogusBytes;
            totalPackets = &statistics->data.v1.totalPackets;
        } else if (mask & capability::ConfigurableCounters) {
            statistics->layout = 2;
            if (NerivoAPIRet ret = readCounterValues(deviceId, statistics->data.v2); ret != 0) {
                return ret;
            }
            bogusBytes = &statistics->data.v2.bogusBytes;
            totalPackets = &statistics->data.v2.totalPackets;
        } else {
            return NerivoAPIRet_Unsupported;
        }
        statistics->tickCount = hostTickCountMs();
        return readDeviceWideValues(deviceId, *statistics, *bogusBytes, *totalPackets);
    });
}

}  // extern "C"
