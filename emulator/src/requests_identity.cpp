// Identity of a device: model, versions, MAC address, USB speed.

#include "request_table.h"

namespace nerivo::emulator {

// Registers four reads that answer from the fields of the device model and change nothing in it. A
// length given with a row has to match what its handler builds.
void addIdentityRequests(RequestTable& table) {
    table.add(requestCode(0x807), readRow("read versions", 12, [](RequestContext& ctx) {
                  Bytes reply;
                  // Each word goes out low byte first, so word 1 lands in bytes 4-7.
                  // finishProgramming raises that word when a progress request finds a part done.
                  for (uint32_t word : ctx.device.versionWords) {
                      Bytes bytes = le32(word);
                      reply.insert(reply.end(), bytes.begin(), bytes.end());
                  }
                  return Reply::of(reply);
              }));
    table.add(requestCode(0x808), readRow("read model", 1, [](RequestContext& ctx) {
                  return Reply::of(Bytes{ctx.device.modelCode});
              }));
    table.add(requestCode(0x80A), readRow("read MAC", 6, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.mac);
              }));
    table.add(requestCode(0x822), readRow("read extra info", 64, [](RequestContext& ctx) {
                  // The reply starts as zeros, so bytes 2-63 are sent as zero.
                  Bytes reply(64, 0);
                  reply[0] = 1;
                  reply[1] = ctx.device.usbSpeed;
                  return Reply::of(reply);
              }));
}

}  // namespace nerivo::emulator
