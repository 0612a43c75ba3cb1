#include "request_table.h"

namespace nerivo::emulator {

void RequestTable::add(uint32_t code, RequestRow row) { rows_[code] = std::move(row); }

void RequestTable::gate(uint32_t code, uint32_t capability) { rows_.at(code).capability = capability; }

const RequestRow* RequestTable::find(uint32_t code) const {
    auto found = rows_.find(code);
    return found == rows_.end() ? nullptr : &found->second;
}

RequestRow readRow(const char* name, uint32_t replySize, Handler handler) {
    RequestRow row;
    row.name = name;
    row.replySize = replySize;
    row.handler = std::move(handler);
    return row;
}

RequestRow writeRow(const char* name, size_t payload, Handler handler) {
    RequestRow row;
    row.name = name;
    row.minPayload = row.maxPayload = payload;
    row.handler = std::move(handler);
    return row;
}

RequestRow flagRow(const char* name, std::function<void(VirtualDevice&, uint8_t)> store) {
    return writeRow(name, 1, [store = std::move(store)](RequestContext& ctx) {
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
    return table;
}

uint64_t payloadValue(const Request& request) {
    uint64_t value = 0;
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
