// Link status of both ports. What the driver offers depends on the model,
// and the capability mask picks the source: RJ45 devices give a status byte
// and PHY registers, the basic model and the oldest models a status byte of
// their own layout, SFP devices the module pages.

#include "capability_bits.h"
#include "device_registry.h"
#include "export_guard.h"
#include "phy_status.h"
#include "request_codes.h"
#include "sfp_decoder.h"
#include "transport.h"

using namespace nerivo::detail;

namespace {

constexpr int32_t kInline = 0;
constexpr int32_t kSpan = 1;
constexpr int32_t kFullDuplex = 0;
constexpr int32_t kHalfDuplex = 1;

// 0, or the transport value of a failed or oversized reply. An empty reply
// reads as 0.
NerivoAPIRet readStatusByte(uint32_t deviceId, uint32_t requestCode, uint8_t& status) {
    status = 0;
    int32_t transport = sendControlRequest(deviceId, requestCode, nullptr, 0, &status, 1);
    return transport == 0 || transport == 1 ? NerivoAPIRet_Success : transport;
}

// The two-bit speed code of the RJ45 and default status bytes.
NerivoAPILinkSpeed speedFromCode(uint8_t code) {
    switch (code & 3) {
    case 0: return NerivoAPILinkSpeed_1G;
    case 2: return NerivoAPILinkSpeed_100M;
    case 3: return NerivoAPILinkSpeed_10M;
    default: return NerivoAPILinkSpeed_Unknown;
    }
}

// The basic model runs at 10 or 100 Mb/s only.
NerivoAPILinkSpeed basicSpeedFromCode(uint8_t code) {
    switch (code & 3) {
    case 2: return NerivoAPILinkSpeed_100M;
    case 3: return NerivoAPILinkSpeed_10M;
    default: return NerivoAPILinkSpeed_Unknown;
    }
}

int32_t duplexFromBit(uint8_t status, uint8_t fullDuplexBit) { return status & fullDuplexBit ? kFullDuplex : kHalfDuplex; }

void setBothPorts(NerivoAPILinkStatus& link, int32_t mode, NerivoAPILinkSpeed speed) {
    link.linkValid = 1;
    link.portsCount = 2;
    link.portA.mode = link.portB.mode = mode;
    link.portA.speed = link.portB.speed = speed;
}

NerivoAPIRet readRj45Status(uint32_t deviceId, NerivoAPILinkStatus& link) {
    uint8_t s;
    if (NerivoAPIRet ret = readStatusByte(deviceId, code::ReadLinkSpeedByte, s); ret != NerivoAPIRet_Success) {
        return ret;
    }
    NerivoAPIDeviceFeatures features;
    if (NerivoAPIRet ret = NerivoAPIGetDeviceFeatures(deviceId, &features); ret != NerivoAPIRet_Success) {
        return ret;
    }
    if (features.InlineMode != 0) {
        // Inline, both ports carry one link: bits 0-3 and 7 describe it.
        if (s & 0x88) {
            setBothPorts(link, kInline, speedFromCode(s));
            link.portA.duplex = link.portB.duplex = duplexFromBit(s, 0x04);
        } else {
            setBothPorts(link, kInline, NerivoAPILinkSpeed_Down);
        }
    } else {
        // Span: port A in the low nibble, port B in the high one.
        setBothPorts(link, kSpan, NerivoAPILinkSpeed_Down);
        link.portA.speed = s & 0x08 ? speedFromCode(s) : NerivoAPILinkSpeed_Down;
        link.portA.duplex = duplexFromBit(s, 0x04);
        link.portB.speed = s & 0x80 ? speedFromCode(s >> 4) : NerivoAPILinkSpeed_Down;
        link.portB.duplex = duplexFromBit(s, 0x40);
    }

    uint8_t reply[kPhyReplySize] = {};
    int32_t transport = sendControlRequest(deviceId, code::ReadPhyWords, nullptr, 0, reply, kPhyReplySize);
    if (NerivoAPIRet ret = readRule(transport, kPhyReplySize); ret != NerivoAPIRet_Success) {
        return ret;
    }
    const std::array<PhyWords, 2> words = splitPhyReply(reply);
    link.phy[0] = decodePhyPortStatus(words[0], link.portA.speed);
    link.phy[1] = decodePhyPortStatus(words[1], link.portB.speed);
    link.phyValid = 1;
    link.phyPortsCount = 2;
    return NerivoAPIRet_Success;
}

NerivoAPIRet readBasicStatus(uint32_t deviceId, NerivoAPILinkStatus& link) {
    uint8_t s;
    if (NerivoAPIRet ret = readStatusByte(deviceId, code::ReadLinkSpeedByte, s); ret != NerivoAPIRet_Success) {
        return ret;
    }
    setBothPorts(link, kInline, s & 0x08 ? basicSpeedFromCode(s) : NerivoAPILinkSpeed_Down);
    link.portA.duplex = link.portB.duplex = duplexFromBit(s, 0x04);
    return NerivoAPIRet_Success;
}

NerivoAPIRet readSfpStatus(uint32_t deviceId, NerivoAPILinkStatus& link) {
    uint8_t reply[kSfpReplySize] = {};
    int32_t transport = sendControlRequest(deviceId, code::ReadSfpPages, nullptr, 0, reply, kSfpReplySize);
    if (NerivoAPIRet ret = readRule(transport, kSfpReplySize); ret != NerivoAPIRet_Success) {
        return ret;
    }
    const std::array<SfpPortPages, 2> ports = splitSfpReply(reply);
    link.sfp[0] = decodeSfpModule(ports[0]);
    link.sfp[1] = decodeSfpModule(ports[1]);
    link.sfpValid = 1;
    link.sfpPortsCount = 2;
    return NerivoAPIRet_Success;
}

// The older models' byte: link up in bit 2, full duplex in bit 3.
NerivoAPIRet readDefaultStatus(uint32_t deviceId, NerivoAPILinkStatus& link) {
    uint8_t s;
    if (NerivoAPIRet ret = readStatusByte(deviceId, code::ReadBasicLinkByte, s); ret != NerivoAPIRet_Success) {
        return ret;
    }
    setBothPorts(link, kInline, s & 0x04 ? speedFromCode(s) : NerivoAPILinkSpeed_Down);
    link.portA.duplex = link.portB.duplex = duplexFromBit(s, 0x08);
    return NerivoAPIRet_Success;
}

}  // namespace

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetLinkStatus(uint32_t deviceId, NerivoAPILinkStatus* status) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != NerivoAPIRet_Success) {
            return ret;
        }
        const NerivoAPICapabilities mask = NerivoAPIGetDeviceCapabilitiesEx(deviceId);
        // A failure part-way leaves what was filled; these tell which parts.
        status->linkValid = 0;
        status->sfpValid = 0;
        status->phyValid = 0;
        if (mask & capability::Rj45Phy) {
            return readRj45Status(deviceId, *status);
        }
        if (mask & capability::BasicLink) {
            return readBasicStatus(deviceId, *status);
        }
        if (mask & capability::SfpPorts) {
            return readSfpStatus(deviceId, *status);
        }
        return readDefaultStatus(deviceId, *status);
    });
}

}  // extern "C"
