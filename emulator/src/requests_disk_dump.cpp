// Disk dump: the configuration requests, start, stop and status.

#include "request_table.h"

namespace nerivo::emulator {

namespace {

constexpr size_t kMaxPathBytes = 2 * 32768;

}  // namespace

void addDiskDumpRequests(RequestTable& table) {
    table.add(requestCode(0xA00), writeRow("disk dump start", 0, [](RequestContext&) { return Reply::empty(); }));
    table.add(requestCode(0xA01), writeRow("disk dump stop", 0, [](RequestContext&) { return Reply::empty(); }));
    RequestRow path = writeRow("disk dump path", 0, [](RequestContext& ctx) {
        const Request& request = ctx.request;
        if (request.payloadLength % 2 != 0) {
            return Reply::fail();
        }
        std::u16string text;
        for (size_t i = 0; i + 1 < request.payloadLength; i += 2) {
            text += static_cast<char16_t>(request.payload[i] | request.payload[i + 1] << 8);
        }
        if (text.empty() || text.back() != u'\0') {
            return Reply::fail();
        }
        text.pop_back();
        ctx.device.diskDump.path = text;
        ctx.device.diskDump.pathSet = true;
        return Reply::empty();
    });
    path.minPayload = 2;
    path.maxPayload = kMaxPathBytes;
    table.add(requestCode(0xA02), std::move(path));
    table.add(requestCode(0xA03), writeRow("disk dump loop", 1, [](RequestContext& ctx) {
                  ctx.device.diskDump.loop = ctx.request.payload[0];
                  return Reply::empty();
              }));
    table.add(requestCode(0xA04), writeRow("disk dump option 1", 1, [](RequestContext& ctx) {
                  ctx.device.diskDump.option1 = ctx.request.payload[0];
                  return Reply::empty();
              }));
    table.add(requestCode(0xA05), writeRow("disk dump file count", 4, [](RequestContext& ctx) {
                  ctx.device.diskDump.fileCount = static_cast<uint32_t>(payloadValue(ctx.request));
                  return Reply::empty();
              }));
    table.add(requestCode(0xA06), writeRow("disk dump cache size", 8, [](RequestContext& ctx) {
                  ctx.device.diskDump.cacheSize = payloadValue(ctx.request);
                  return Reply::empty();
              }));
    table.add(requestCode(0xA07), writeRow("disk dump file size limit", 8, [](RequestContext& ctx) {
                  ctx.device.diskDump.fileSizeLimit = payloadValue(ctx.request);
                  return Reply::empty();
              }));
    table.add(requestCode(0xA08), readRow("disk dump status", 8256, [](RequestContext&) {
                  return Reply::of(Bytes(8256, 0));
              }));
    table.add(requestCode(0xA09), writeRow("disk dump zero value", 4, [](RequestContext& ctx) {
                  return payloadValue(ctx.request) == 0 ? Reply::empty() : Reply::fail();
              }));
    table.add(requestCode(0xA0A), writeRow("disk dump duration limit", 4, [](RequestContext& ctx) {
                  ctx.device.diskDump.durationLimit = static_cast<uint32_t>(payloadValue(ctx.request));
                  return Reply::empty();
              }));
    table.add(requestCode(0xA0B), writeRow("disk dump option 2", 1, [](RequestContext& ctx) {
                  ctx.device.diskDump.option2 = ctx.request.payload[0];
                  return Reply::empty();
              }));
}

}  // namespace nerivo::emulator
