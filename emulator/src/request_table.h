#pragma once

// One table from request code to its handler, with the sizes the driver
// expects: a request whose payload or reply buffer does not match its row is
// failed, so encoding faults of the library show up.

#include "emulator_state.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace nerivo::emulator {

struct Request {
    uint32_t code = 0;
    uint32_t deviceId = 0;
    const uint8_t* payload = nullptr;  // the bytes after the device id
    size_t payloadLength = 0;
    uint32_t capacity = 0;  // the caller's reply buffer
};

struct Reply {
    bool failed = false;
    Bytes bytes;
    std::string refusal;  // the wire rule a refused request broke

    static Reply fail() { return Reply{true, {}, {}}; }
    // A request no library following the layouts would send.
    static Reply refuse(std::string rule) { return Reply{true, {}, std::move(rule)}; }
    static Reply empty() { return Reply{false, {}, {}}; }
    static Reply of(Bytes bytes) { return Reply{false, std::move(bytes), {}}; }
    template <size_t N>
    static Reply of(const std::array<uint8_t, N>& bytes) {
        return Reply{false, Bytes(bytes.begin(), bytes.end()), {}};
    }
};

// Handlers run with the devices mutex held and the device looked up.
struct RequestContext {
    EmulatorState& state;
    VirtualDevice& device;
    const Request& request;
};
using Handler = std::function<Reply(RequestContext&)>;

struct RequestRow {
    const char* name = "";
    size_t minPayload = 0;  // bytes after the device id
    size_t maxPayload = 0;
    // Reply buffer the caller must pass: exactly replySize, or, when
    // callerSized, at least minCapacity.
    uint32_t replySize = 0;
    bool callerSized = false;
    uint32_t minCapacity = 0;
    // Capability bit the device must have (0: none); the library tests it
    // before sending, so in strict mode a request without it is refused.
    uint32_t capability = 0;
    Handler handler;
};

class RequestTable {
public:
    void add(uint32_t code, RequestRow row);
    // Sets the capability gate of rows already added.
    void gate(uint32_t code, uint32_t capability);
    const RequestRow* find(uint32_t code) const;

private:
    std::map<uint32_t, RequestRow> rows_;
};

// Row builders for the common shapes.
RequestRow readRow(const char* name, uint32_t replySize, Handler handler);
RequestRow writeRow(const char* name, size_t payload, Handler handler);
// A one-byte flag: only 0 and 1 are sent.
RequestRow flagRow(const char* name, std::function<void(VirtualDevice&, uint8_t)> store);

// Each device area adds its requests.
void addIdentityRequests(RequestTable& table);
void addSettingsRequests(RequestTable& table);
void addLinkRequests(RequestTable& table);
void addStatisticsRequests(RequestTable& table);
void addFilterRequests(RequestTable& table);
void addTimingRequests(RequestTable& table);
void addDiskDumpRequests(RequestTable& table);
void addMemoryCaptureRequests(RequestTable& table);
void addFirmwareRequests(RequestTable& table);

void addCapabilityGates(RequestTable& table);

RequestTable buildRequestTable();

// Request codes: 0xCB202000 + 4 * (function - 0x800).
constexpr uint32_t requestCode(uint32_t function) { return 0xCB202000u + 4u * (function - 0x800u); }
constexpr uint32_t kEnumerateCode = requestCode(0x800);
constexpr uint32_t kWaitForEventCode = requestCode(0xD00);

// Little-endian helpers for handlers.
uint64_t payloadValue(const Request& request);  // the payload as LE integer
Bytes le32(uint32_t value);
Bytes le64(uint64_t value);

}  // namespace nerivo::emulator
