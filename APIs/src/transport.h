#pragma once

// Requests to the driver's control device and the four requests that belong
// to no export: enumeration, the event wait and the hardware model query.

#include "NerivoAPI.h"
#include "control_device.h"

#include <cstdint>
#include <vector>

namespace nerivo::detail {

// Transport values: >= 0 reply bytes returned; -1 control device not opened;
// -2 the driver failed the request.
constexpr int32_t kTransportCannotOpen = -1;
constexpr int32_t kTransportFailed = -2;

int32_t sendControlRequest(uint32_t deviceId, uint32_t code, const void* payload, int32_t payloadLength, void* reply,
                           int32_t replyLength);

// Empty when the driver cannot be reached or fails; *answered (when given)
// tells an empty answer of the driver from no answer at all.
std::vector<uint32_t> enumerateDeviceIds(bool* answered = nullptr);

// 0 when a record arrived, -14 when the control device cannot be opened, -5
// when the driver failed the wait or returned nothing. An interrupt breaks
// the wait from another thread (the wait then fails with -5).
int32_t waitForDeviceEvent(uint8_t record[4108], WaitInterrupt* interrupt = nullptr);

// Lets another thread break every request of the calling thread while the
// object lives (the event thread, a firmware worker): a stop must not wait
// for a driver that no longer answers.
class ThreadInterruptScope {
public:
    explicit ThreadInterruptScope(WaitInterrupt& interrupt);
    ~ThreadInterruptScope();
    ThreadInterruptScope(const ThreadInterruptScope&) = delete;
    ThreadInterruptScope& operator=(const ThreadInterruptScope&) = delete;

private:
    WaitInterrupt* previous_;
};

NerivoAPIDeviceType queryHardwareModel(uint32_t deviceId);
NerivoAPIDeviceType modelCodeToDeviceType(uint32_t deviceId, uint8_t modelCode);

// Outcome rules of the exports.
// Read rule: the expected size or 0 bytes is success (0); anything else is
// handed back unchanged.
inline int32_t readRule(int32_t transport, int32_t expected) {
    return (transport == expected || transport == 0) ? 0 : transport;
}
// Command rule: 0 stays 0, anything else is -1.
inline int32_t commandRule(int32_t transport) { return transport == 0 ? 0 : NerivoAPIRet_Failure; }

// Disk-dump status codes of the driver as results.
NerivoAPIRet mapDiskDumpStatus(uint64_t status);

}  // namespace nerivo::detail
