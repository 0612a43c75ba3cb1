// The device clock, its timing status and the GPS receiver's text output.

#include "request_table.h"

#include <algorithm>

namespace nerivo::emulator {

void addTimingRequests(RequestTable& table) {
    table.add(requestCode(0x80C), readRow("read timing status", 19, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.timingStatus);
              }));
    table.add(requestCode(0x81E), writeRow("set clock", 17, [](RequestContext&) { return Reply::empty(); }));
    RequestRow gpsRead = readRow("read GPS output", 0, [](RequestContext&) { return Reply::empty(); });
    gpsRead.callerSized = true;
    table.add(requestCode(0xC00), std::move(gpsRead));
    table.add(requestCode(0xC01), writeRow("flush GPS output", 0, [](RequestContext&) { return Reply::empty(); }));
}

}  // namespace nerivo::emulator
