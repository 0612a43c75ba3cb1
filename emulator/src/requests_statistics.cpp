// Traffic statistics and the configurable counters.

#include "request_table.h"

#include <algorithm>

namespace nerivo::emulator {

namespace {

void putLE64(Bytes& bytes, size_t offset, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void addStatisticsRequests(RequestTable& table) {
    table.add(requestCode(0x804), readRow("read statistics (per port)", 160, [](RequestContext&) {
                  Bytes reply(160, 0);
                  putLE64(reply, 144, 50000000);  // one-second interval in 20 ns ticks
                  putLE64(reply, 152, 0x0D0C0B0A03020100ull);
                  return Reply::of(reply);
              }));
    table.add(requestCode(0x809), readRow("read software dropped", 8, [](RequestContext&) {
                  return Reply::of(Bytes(8, 0));
              }));
    table.add(requestCode(0x818), readRow("read statistics (counters)", 128, [](RequestContext&) {
                  return Reply::of(Bytes(128, 0));
              }));
    table.add(requestCode(0x823), readRow("read statistics tail", 16, [](RequestContext&) {
                  return Reply::of(Bytes(16, 0));
              }));
    table.add(requestCode(0x816), writeRow("write counter", 30, [](RequestContext& ctx) {
                  uint8_t index = ctx.request.payload[0];
                  if (index >= ctx.device.counters.size()) {
                      return Reply::fail();
                  }
                  std::copy_n(ctx.request.payload, 30, ctx.device.counters[index].begin());
                  return Reply::empty();
              }));
    RequestRow readCounter = readRow("read counter", 30, [](RequestContext& ctx) {
        uint64_t index = payloadValue(ctx.request);
        if (index >= ctx.device.counters.size()) {
            return Reply::fail();
        }
        return Reply::of(ctx.device.counters[index]);
    });
    readCounter.minPayload = readCounter.maxPayload = 4;
    table.add(requestCode(0x817), std::move(readCounter));
}

}  // namespace nerivo::emulator
