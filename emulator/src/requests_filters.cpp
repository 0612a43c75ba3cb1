// The simple packet filter, the DPI pattern filter and the packet-type mask,
// each with a running and a stored copy (a restart brings the stored copies
// back).

#include "request_table.h"

#include <algorithm>

namespace nerivo::emulator {

namespace {

// Reads byte by byte, so the offset needs no alignment.
uint32_t wordAt(const uint8_t* bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

bool allZero(const uint8_t* begin, const uint8_t* end) {
    return std::all_of(begin, end, [](uint8_t byte) { return byte == 0; });
}

// A filter record the device takes: the written marker is 1, the enable
// word 0 or 1 and the reserved bytes are zero.
template <size_t N>
Reply storeRecord(RequestContext& ctx, std::array<uint8_t, N>& target, size_t markerOffset, size_t enableOffset,
                  size_t reservedBegin, size_t reservedEnd) {
    // The template size N must equal the payload length in the row, since N bytes are copied
    // without a further check. Offsets count from the start of the record, and reservedEnd is
    // exclusive.
    const uint8_t* record = ctx.request.payload;
    if (wordAt(record, markerOffset) != 1 || !allZero(record + reservedBegin, record + reservedEnd)) {
        return Reply::refuse("a filter record has marker 1 and zero reserved bytes");
    }
    if (wordAt(record, enableOffset) > 1) {
        return Reply::refuse("a filter's enable word is 0 or 1");
    }
    // The whole record is copied, marker included, so a read returns exactly what was written. A
    // refused record leaves the running filter untouched.
    std::copy_n(record, N, target.begin());
    return Reply::empty();
}

// The mask bits of the 26 traffic-class flags; every other bit is sent as 1.
constexpr uint64_t packetTypeFlagBits() {
    // The four groups hold 3, 19, 2 and 2 bits, which makes the 26 flags. They aren't contiguous:
    // flag 0 is bit 1, flag 3 is bit 7 and flag 22 is bit 29.
    uint64_t bits = 0b1110;                    // flags 0-2
    bits |= ((1ull << 19) - 1) << 7;           // flags 3-21: bits 7-25
    bits |= 1ull << 29 | 1ull << 30;           // flags 22, 23
    bits |= 1ull << 61 | 1ull << 63;           // flags 24, 25
    return bits;
}

}  // namespace

void addFilterRequests(RequestTable& table) {
    table.add(requestCode(0x813), readRow("read DPI filter", 224, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.dpiFilter);
              }));
    table.add(requestCode(0x814), writeRow("write DPI filter", 224, [](RequestContext& ctx) {
                  // Marker at 216, enable word at 220, reserved bytes 36 to 215. The first 36
                  // bytes are stored unchecked.
                  return storeRecord(ctx, ctx.device.dpiFilter, 216, 220, 36, 216);
              }));
    table.add(requestCode(0x815), writeRow("save DPI filter", 0, [](RequestContext& ctx) {
                  // Copies the running record as it stands now; later writes change only the
                  // running one until the next save.
                  ctx.device.savedDpiFilter = ctx.device.dpiFilter;
                  return Reply::empty();
              }));
    table.add(requestCode(0x819), readRow("read packet filter", 248, [](RequestContext& ctx) {
                  return Reply::of(ctx.device.packetFilter);
              }));
    table.add(requestCode(0x81A), writeRow("write packet filter", 248, [](RequestContext& ctx) {
                  // This record starts with its marker and enable word, and its reserved bytes run
                  // from 68 to the end. Bytes 8 to 67 are stored unchecked.
                  return storeRecord(ctx, ctx.device.packetFilter, 0, 4, 68, 248);
              }));
    table.add(requestCode(0x81B), writeRow("save packet filter", 0, [](RequestContext& ctx) {
                  ctx.device.savedPacketFilter = ctx.device.packetFilter;
                  return Reply::empty();
              }));
    table.add(requestCode(0x824), readRow("read packet-type mask", 8, [](RequestContext& ctx) {
                  return Reply::of(le64(ctx.device.packetTypeMask));
              }));
    table.add(requestCode(0x825), writeRow("write packet-type mask", 8, [](RequestContext& ctx) {
                  const uint64_t mask = payloadValue(ctx.request);
                  // Filling in the flag bits must give all ones, which holds only if every other
                  // bit was already set. A mask with bit 7 clear passes, while one with bit 0
                  // clear is refused, since bit 0 belongs to no flag.
                  if ((mask | packetTypeFlagBits()) != ~0ull) {
                      return Reply::refuse("packet-type mask bits of no traffic class are 1");
                  }
                  ctx.device.packetTypeMask = mask;
                  return Reply::empty();
              }));
    table.add(requestCode(0x826), writeRow("save packet-type mask", 0, [](RequestContext& ctx) {
                  // Needs no check of its own, because a mask written by request was checked
                  // before it was stored.
                  ctx.device.savedPacketTypeMask = ctx.device.packetTypeMask;
                  return Reply::empty();
              }));
}

}  // namespace nerivo::emulator
