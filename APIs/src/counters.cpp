// The sixteen configurable counters of the statistics layout 2: the
// condition of one counter, written and read back.

#include "capability_bits.h"
#include "counter_record.h"
#include "device_registry.h"
#include "export_guard.h"
#include "request_codes.h"
#include "transport.h"

using namespace nerivo::detail;

namespace {

bool isCounterIndex(int32_t index) { return index >= 0 && index < NERIVO_API_COUNTERS; }

}  // namespace

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetCounterV2(uint32_t deviceId, const NerivoAPICounterV2* counter) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId, capability::ConfigurableCounters); ret != 0) {
            return ret;
        }
        // Checked before encoding, because encodeCounter narrows the index to one byte and 256
        // would otherwise turn into counter 0.
        if (!isCounterIndex(counter->index)) {
            return NerivoAPIRet_DoesNotExist;
        }
        const CounterRecord record = encodeCounter(*counter);
        return sendControlRequest(deviceId, code::WriteCounter, record.data(), record.size(), nullptr, 0);
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetCounterV2(uint32_t deviceId, int32_t index, NerivoAPICounterV2* counter) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId, capability::ConfigurableCounters); ret != 0) {
            return ret;
        }
        // An unknown device or an index out of range returns before the caller's struct is
        // cleared, so it keeps its old contents.
        if (!isCounterIndex(index)) {
            return NerivoAPIRet_DoesNotExist;
        }
        *counter = NerivoAPICounterV2{};
        uint8_t request[4];
        // The index travels as four bytes, low byte first: 5 goes out as 05 00 00 00.
        storeLE<int32_t>(request, index);
        CounterRecord reply;
        const int32_t transport =
            sendControlRequest(deviceId, code::ReadCounter, request, sizeof request, reply.data(), reply.size());
        if (NerivoAPIRet ret = readRule(transport, reply.size()); ret != 0) {
            return ret;
        }
        *counter = decodeCounter(reply);
        // The index member is 0 now, whichever counter was read; a caller that edits the struct
        // and writes it back has to set it first, or counter 0 is written.
        return NerivoAPIRet_Success;
    });
}

}  // extern "C"
