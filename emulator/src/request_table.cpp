/*
 * Maps request codes to rows that hold a handler and the sizes it accepts. The builders shape
 * common rows, each device area adds its own, and capability gates are laid over the finished set.
 * The dispatcher checks a request against its row before calling the handler, so handlers can rely
 * on the payload length.
 */
#include "request_table.h"

namespace nerivo::emulator {

// Replaces an existing row whole, including any gate set on it.
void RequestTable::add(uint32_t code, RequestRow row) { rows_[code] = std::move(row); }

// Throws std::out_of_range if the code has no row.
void RequestTable::gate(uint32_t code, uint32_t capability) { rows_.at(code).capability = capability; }

const RequestRow* RequestTable::find(uint32_t code) const {
    auto found = rows_.find(code);
    return found == rows_.end() ? nullptr : &found->second;
}

RequestRow readRow(const char* name, uint32_t replySize, Handler handler) {
    RequestRow row;
    // Only the pointer is kept, so the name must outlive the row; string literals do.
    row.name = name;
    row.replySize = replySize;
    row.handler = std::move(handler);
    return row;
}

RequestRow writeRow(const char* name, size_t payload, Handler handler) {
    RequestRow row;
    row.name = name;
    // Reply size stays 0, so the caller must pass an empty reply buffer.
    row.minPayload = row.maxPayload = payload;
    row.handler = std::move(handler);
    return row;
}

RequestRow flagRow(const char* name, std::function<void(VirtualDevice&, uint8_t)> store) {
    return writeRow(name, 1, [store = std::move(store)](RequestContext& ctx) {
        // The row fixes the payload at one byte, so this read is in range.
        const uint8_t flag = ctx.request.payload[0];
        if (flag > 1) {
            return Reply::refuse("a flag byte is 0 or 1");
        }
        store(ctx.device, flag);
        return Reply::empty();
    });
}

RequestTable buildRequestTable() {
    RequestTable table;
    addIdentityRequests(table);
    addSettingsRequests(table);
    addLinkRequests(table);
    addStatisticsRequests(table);
    addFilterRequests(table);
    addTimingRequests(table);
    addDiskDumpRequests(table);
    addMemoryCaptureRequests(table);
    addFirmwareRequests(table);
    // Has to come last, because gating needs the rows to exist and adding a row again would reset
    // its gate.
    addCapabilityGates(table);
    return table;
}

// The capability each gated request needs, as the library tests it.
void addCapabilityGates(RequestTable& table) {
    constexpr uint32_t kTiming = 0x8;
    constexpr uint32_t kSfpPorts = 0x40;
    constexpr uint32_t kPacketFilters = 0x80;
    constexpr uint32_t kPerPortStatistics = 0x100;
    constexpr uint32_t kConfigurableCounters = 0x200;
    constexpr uint32_t kRj45Phy = 0x400;
    constexpr uint32_t kDiskDump = 0x8000;
    constexpr uint32_t kPacketTypeFilter = 0x200000;
    const std::pair<uint32_t, uint32_t> gates[] = {
        {0x804, kPerPortStatistics},    {0x811, kRj45Phy},          {0x812, kSfpPorts},
        {0x813, kPacketFilters},        {0x814, kPacketFilters},    {0x815, kPacketFilters},
        {0x816, kConfigurableCounters}, {0x817, kConfigurableCounters}, {0x818, kConfigurableCounters},
        {0x819, kPacketFilters},        {0x81A, kPacketFilters},    {0x81B, kPacketFilters},
        {0x81E, kTiming},               {0x824, kPacketTypeFilter}, {0x825, kPacketTypeFilter},
        {0x826, kPacketTypeFilter},     {0xA09, kDiskDump},         {0xA0A, kDiskDump},
        {0xA0B, kDiskDump},             {0xB00, kDiskDump},         {0xB03, kDiskDump},
        {0xC00, kTiming},               {0xC01, kTiming},
    };
    for (const auto& [function, capability] : gates) {
        // Functions become wire codes here: 0x813 gives 0xCB202000 + 4 * 0x13 = 0xCB20204C.
        table.gate(requestCode(function), capability);
    }
}

uint64_t payloadValue(const Request& request) {
    uint64_t value = 0;
    // Short payloads are zero-extended, an empty one gives 0, and bytes past the eighth are
    // ignored. 2C 01 00 00 yields 300.
    for (size_t i = 0; i < request.payloadLength && i < 8; ++i) {
        value |= static_cast<uint64_t>(request.payload[i]) << (8 * i);
    }
    return value;
}

Bytes le32(uint32_t value) {
    Bytes bytes(4);
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

Bytes le64(uint64_t value) {
    Bytes bytes(8);
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

}  // namespace nerivo::emulator
