// Memory capture: captured data pulled straight into the caller's buffer.

#include "request_table.h"

namespace nerivo::emulator {

namespace {

constexpr uint32_t kMinimumBuffer = 524288;

}  // namespace

void addMemoryCaptureRequests(RequestTable& table) {
    table.add(requestCode(0xB00), writeRow("memory capture start", 0, [](RequestContext&) { return Reply::empty(); }));
    table.add(requestCode(0xB01), writeRow("memory capture stop", 0, [](RequestContext&) { return Reply::empty(); }));
    table.add(requestCode(0xB03), writeRow("memory capture mode", 4, [](RequestContext& ctx) {
                  return payloadValue(ctx.request) == 0 ? Reply::empty() : Reply::fail();
              }));
    for (uint32_t code : {0xCB202C0Bu, requestCode(0xB04)}) {
        RequestRow row = readRow(code == 0xCB202C0Bu ? "memory capture read" : "memory capture header", 0,
                                 [](RequestContext&) { return Reply::empty(); });
        row.callerSized = true;
        row.minCapacity = kMinimumBuffer;
        table.add(code, std::move(row));
    }
}

}  // namespace nerivo::emulator
