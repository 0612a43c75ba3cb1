// The simple packet filter, the DPI pattern filter and the packet-type mask,
// each with a running and a stored copy.

#include "request_table.h"

#include <algorithm>

namespace nerivo::emulator {

void addFilterRequests(RequestTable& table) {
    table.add(requestCode(0x813), readRow("read DPI filter", 224, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.dpiFilter);
              }));
    table.add(requestCode(0x814), writeRow("write DPI filter", 224, [](RequestContext& ctx) {
                  std::copy_n(ctx.request.payload, 224, ctx.device.dpiFilter.begin());
                  return Reply::empty();
              }));
    table.add(requestCode(0x815), writeRow("save DPI filter", 0, [](RequestContext& ctx) {
                  ctx.device.savedDpiFilter = ctx.device.dpiFilter;
                  return Reply::empty();
              }));
    table.add(requestCode(0x819), readRow("read packet filter", 248, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.packetFilter);
              }));
    table.add(requestCode(0x81A), writeRow("write packet filter", 248, [](RequestContext& ctx) {
                  std::copy_n(ctx.request.payload, 248, ctx.device.packetFilter.begin());
                  return Reply::empty();
              }));
    table.add(requestCode(0x81B), writeRow("save packet filter", 0, [](RequestContext& ctx) {
                  ctx.device.savedPacketFilter = ctx.device.packetFilter;
                  return Reply::empty();
              }));
    table.add(requestCode(0x824), readRow("read packet-type mask", 8, [](RequestContext& ctx) {
                  return Reply::of(le64(ctx.device.packetTypeMask));
              }));
    table.add(requestCode(0x825), writeRow("write packet-type mask", 8, [](RequestContext& ctx) {
                  ctx.device.packetTypeMask = payloadValue(ctx.request);
                  return Reply::empty();
              }));
    table.add(requestCode(0x826), writeRow("save packet-type mask", 0, [](RequestContext& ctx) {
                  ctx.device.savedPacketTypeMask = ctx.device.packetTypeMask;
                  return Reply::empty();
              }));
}

}  // namespace nerivo::emulator
