// Firmware upload: announced part sizes, chunks, commits and programming
// progress.

#include "request_table.h"

namespace nerivo::emulator {

namespace {

constexpr size_t kMaxChunk = 508;

void addPartRequests(RequestTable& table, size_t part) {
    const uint32_t offset = static_cast<uint32_t>(part);
    table.add(requestCode(0x900 + offset), writeRow(part == 0 ? "firmware size A" : "firmware size B", 4,
                                                    [part](RequestContext& ctx) {
                                                        auto& state = ctx.device.firmware[part];
                                                        state.announced = static_cast<uint32_t>(payloadValue(ctx.request));
                                                        state.received.clear();
                                                        return Reply::empty();
                                                    }));
    RequestRow chunk = writeRow(part == 0 ? "firmware chunk A" : "firmware chunk B", 0, [part](RequestContext& ctx) {
        auto& state = ctx.device.firmware[part];
        if (state.received.size() + ctx.request.payloadLength > state.announced) {
            return Reply::fail();
        }
        state.received.insert(state.received.end(), ctx.request.payload,
                              ctx.request.payload + ctx.request.payloadLength);
        return Reply::empty();
    });
    chunk.minPayload = 1;
    chunk.maxPayload = kMaxChunk;
    table.add(requestCode(0x904 + offset), std::move(chunk));
    table.add(requestCode(0x902 + offset), writeRow(part == 0 ? "firmware commit A" : "firmware commit B", 0,
                                                    [part](RequestContext& ctx) {
                                                        auto& state = ctx.device.firmware[part];
                                                        return state.received.size() == state.announced
                                                                   ? Reply::empty()
                                                                   : Reply::fail();
                                                    }));
    table.add(requestCode(0x906 + offset), readRow(part == 0 ? "firmware progress A" : "firmware progress B", 1,
                                                   [](RequestContext&) { return Reply::of(Bytes{255}); }));
}

}  // namespace

void addFirmwareRequests(RequestTable& table) {
    addPartRequests(table, 0);
    addPartRequests(table, 1);
}

}  // namespace nerivo::emulator
