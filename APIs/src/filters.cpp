// The three hardware packet filters, each written into the running device
// (Set), read back (Get) and stored in the device (Save).

#include "capability_bits.h"
#include "device_registry.h"
#include "export_guard.h"
#include "filter_records.h"
#include "request_codes.h"
#include "transport.h"

using namespace nerivo::detail;

namespace {

// Checks the device and the capability first, so a refused device is sent nothing. The transport's
// result is returned as it is, without the commandRule that saveFilter applies.
template <typename Record>
NerivoAPIRet writeFilter(uint32_t deviceId, NerivoAPICapabilities gate, uint32_t requestCode, const Record& record) {
    if (NerivoAPIRet ret = checkDevice(deviceId, gate); ret != 0) {
        return ret;
    }
    return sendControlRequest(deviceId, requestCode, record.data(), record.size(), nullptr, 0);
}

// Reads the filter's record; 0 when `record` holds what the device sent.
template <typename Record>
NerivoAPIRet readFilter(uint32_t deviceId, uint32_t requestCode, Record& record) {
    // The gate is fixed because both callers, the simple and the DPI Get, need the same
    // capability; the packet-type Get has its own test and does not come through here.
    if (NerivoAPIRet ret = checkDevice(deviceId, capability::PacketFilters); ret != 0) {
        return ret;
    }
    // The record's own size is both the reply length asked for and the length given to readRule:
    // 248 bytes for the simple filter, 224 for the DPI filter.
    return readRule(sendControlRequest(deviceId, requestCode, nullptr, 0, record.data(), record.size()),
                    record.size());
}

// Sends a bare request with no data and no reply buffer. The caller passes no filter here, so a
// new one has to be Set before it can be saved.
NerivoAPIRet saveFilter(uint32_t deviceId, NerivoAPICapabilities gate, uint32_t requestCode) {
    if (NerivoAPIRet ret = checkDevice(deviceId, gate); ret != 0) {
        return ret;
    }
    return commandRule(sendControlRequest(deviceId, requestCode, nullptr, 0, nullptr, 0));
}

// The packet-type Set and Get test the firmware bit alone: an unknown
// device has no capabilities and so gets -5.
bool hasPacketTypeFilter(uint32_t deviceId) {
    return (NerivoAPIGetDeviceCapabilitiesEx(deviceId) & capability::PacketTypeFilter) != 0;
}

}  // namespace

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetPacketFilter(uint32_t deviceId, const SimpleFilter* filter) {
    return guardExport([&]() -> NerivoAPIRet {
        // The record is encoded as an argument, before writeFilter checks the device. So `filter`
        // must point to a readable struct even when the device turns out to be unknown;
        // guardExport turns exceptions into -1 but does not catch a bad pointer.
        return writeFilter(deviceId, capability::PacketFilters, code::WritePacketFilter, encodeSimpleFilter(*filter));
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetPacketFilter(uint32_t deviceId, SimpleFilter* filter) {
    return guardExport([&]() -> NerivoAPIRet {
        SimpleFilterRecord record;
        // On failure the caller's struct is left as it was.
        if (NerivoAPIRet ret = readFilter(deviceId, code::ReadPacketFilter, record); ret != 0) {
            return ret;
        }
        // Decoded in place, since decodeSimpleFilter keeps some of the caller's bits; the struct
        // should therefore be initialised before the call.
        decodeSimpleFilter(record, *filter);
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISavePacketFilter(uint32_t deviceId) {
    return guardExport([&]() -> NerivoAPIRet { return saveFilter(deviceId, capability::PacketFilters, code::SavePacketFilter); });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetDpiFilter(uint32_t deviceId, const NerivoAPIDpiFilter* filter) {
    return guardExport([&]() -> NerivoAPIRet {
        return writeFilter(deviceId, capability::PacketFilters, code::WriteDpiFilter, encodeDpiFilter(*filter));
    });
}

// Unlike the simple Get, a successful read replaces the whole struct, so nothing the caller had in
// it survives.
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDpiFilter(uint32_t deviceId, NerivoAPIDpiFilter* filter) {
    return guardExport([&]() -> NerivoAPIRet {
        DpiFilterRecord record;
        if (NerivoAPIRet ret = readFilter(deviceId, code::ReadDpiFilter, record); ret != 0) {
            return ret;
        }
        *filter = decodeDpiFilter(record);
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISaveDpiFilter(uint32_t deviceId) {
    return guardExport([&]() -> NerivoAPIRet { return saveFilter(deviceId, capability::PacketFilters, code::SaveDpiFilter); });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetPacketsTypeFilter(uint32_t deviceId,
                                                             const NerivoAPIPacketsTypeFilter* filter) {
    return guardExport([&]() -> NerivoAPIRet {
        // Tested before `filter` is touched, whereas the other two Sets encode first.
        if (!hasPacketTypeFilter(deviceId)) {
            return NerivoAPIRet_Unsupported;
        }
        WireRecord<8> record;
        record.put<uint64_t>(0, encodePacketTypeMask(*filter));
        return sendControlRequest(deviceId, code::WritePacketTypeFilter, record.data(), record.size(), nullptr, 0);
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetPacketsTypeFilter(uint32_t deviceId, NerivoAPIPacketsTypeFilter* filter) {
    return guardExport([&]() -> NerivoAPIRet {
        // This early return leaves the caller's flags alone; once the request has been made they
        // are overwritten even if it fails.
        if (!hasPacketTypeFilter(deviceId)) {
            return NerivoAPIRet_Unsupported;
        }
        WireRecord<8> record;
        // The result is held back so that the flags can be decoded before readRule judges it.
        const int32_t transport =
            sendControlRequest(deviceId, code::ReadPacketTypeFilter, nullptr, 0, record.data(), record.size());
        // The flags are filled whatever the outcome; the result tells whether
        // they came from the device.
        *filter = decodePacketTypeMask(record.get<uint64_t>(0));
        return readRule(transport, record.size());
    });
}

// Goes through checkDevice, unlike the packet-type Set and Get, so an unknown device gets that
// function's answer here.
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISavePacketsTypeFilter(uint32_t deviceId) {
    return guardExport(
        [&]() -> NerivoAPIRet { return saveFilter(deviceId, capability::PacketTypeFilter, code::SavePacketTypeFilter); });
}

}  // extern "C"
