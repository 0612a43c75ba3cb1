// The 32-byte settings block, its permanent copy and the restart that
// brings the permanent copies back.

#include "request_table.h"

#include <algorithm>

namespace nerivo::emulator {

void addSettingsRequests(RequestTable& table) {
    // Copies the live block over the permanent one; a block written but not saved is lost at the
    // next restart.
    table.add(requestCode(0x801), writeRow("save settings", 0, [](RequestContext& ctx) {
                  ctx.device.savedSettings = ctx.device.settings;
                  return Reply::empty();
              }));
    // Changes the live block alone. The copy takes 32 bytes without looking at payloadLength, so
    // the count has to stay equal to the length given in the row.
    table.add(requestCode(0x802), writeRow("write settings", 32, [](RequestContext& ctx) {
                  std::copy_n(ctx.request.payload, 32, ctx.device.settings.begin());
                  return Reply::empty();
              }));
    table.add(requestCode(0x803), readRow("read settings", 32, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.settings);
              }));
    // Puts back four things: settings, packet filter, DPI filter and packet type mask. This
    // handler leaves the clock, counters and memory capture untouched.
    table.add(requestCode(0x81F), writeRow("restart device", 0, [](RequestContext& ctx) {
                  VirtualDevice& device = ctx.device;
                  device.settings = device.savedSettings;
                  device.packetFilter = device.savedPacketFilter;
                  device.dpiFilter = device.savedDpiFilter;
                  device.packetTypeMask = device.savedPacketTypeMask;
                  return Reply::empty();
              }));
}

}  // namespace nerivo::emulator
