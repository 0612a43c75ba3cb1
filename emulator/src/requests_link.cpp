// Link status material: the status bytes, the PHY words and the SFP pages.

#include "request_table.h"

namespace nerivo::emulator {

// The handlers pass the stored bytes on as they are; nothing is computed or refreshed at the time
// of the request.
void addLinkRequests(RequestTable& table) {
    table.add(requestCode(0x80D), readRow("read basic link byte", 1, [](RequestContext& ctx) {
                  return Reply::of(Bytes{ctx.device.basicLinkByte});
              }));
    table.add(requestCode(0x810), readRow("read link speed byte", 1, [](RequestContext& ctx) {
                  return Reply::of(Bytes{ctx.device.linkSpeedByte});
              }));
    table.add(requestCode(0x811), readRow("read PHY words", 20, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.phyWords);
              }));
    // sfpReply lays out 500 bytes too: the A0h pages start at bytes 1 and 130, the A2h pages at
    // 259 and 380.
    table.add(requestCode(0x812), readRow("read SFP pages", 500, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.sfpPages);
              }));
}

}  // namespace nerivo::emulator
