// Memory capture: the device's traffic handed out in pieces straight into
// the caller's buffer, as Enhanced Packet Blocks that follow the header.

#include "device_clock.h"
#include "frame_builder.h"
#include "pcapng_writer.h"
#include "request_table.h"

namespace nerivo::emulator {

namespace {

constexpr uint32_t kMinimumBuffer = 524288;

// The frames since the last read, as many whole blocks as fit the buffer;
// the next read goes on with the first frame that did not fit.
Reply readCapturedFrames(RequestContext& ctx) {
    VirtualDevice& device = ctx.device;
    auto& capture = device.memoryCapture;
    if (!capture.running) {
        return Reply::fail();
    }
    Bytes blocks;
    bool full = false;
    uint64_t resumeAt = hostRealTimeNs();
    const uint64_t until = resumeAt;
    device.traffic.forEachFrame(capture.nextNs, until, [&](const SyntheticFrame& frame) {
        if (full || frame.crcError) {
            return;
        }
        if (blocks.size() + pcapng::enhancedPacketLength(capturedLength(frame)) > ctx.request.capacity) {
            full = true;
            resumeAt = frame.timestampNs;
            return;
        }
        appendCapturedFrame(blocks, frame, capture.clockOffsetNs);
    });
    capture.nextNs = resumeAt;
    return Reply::of(std::move(blocks));
}

}  // namespace

void addMemoryCaptureRequests(RequestTable& table) {
    table.add(requestCode(0xB00), writeRow("memory capture start", 0, [](RequestContext& ctx) {
                  auto& capture = ctx.device.memoryCapture;
                  if (capture.running) {
                      return Reply::fail();
                  }
                  capture.running = true;
                  capture.nextNs = hostRealTimeNs();
                  capture.clockOffsetNs = ctx.device.clockOffsetNs;
                  return Reply::empty();
              }));
    table.add(requestCode(0xB01), writeRow("memory capture stop", 0, [](RequestContext& ctx) {
                  ctx.device.memoryCapture.running = false;
                  return Reply::empty();
              }));
    table.add(requestCode(0xB03), writeRow("memory capture mode", 4, [](RequestContext& ctx) {
                  return payloadValue(ctx.request) == 0 ? Reply::empty() : Reply::fail();
              }));
    RequestRow read = readRow("memory capture read", 0, readCapturedFrames);
    read.callerSized = true;
    read.minCapacity = kMinimumBuffer;
    table.add(0xCB202C0Bu, std::move(read));
    RequestRow header = readRow("memory capture header", 0, [](RequestContext&) {
        return Reply::of(pcapng::captureHeader());
    });
    header.callerSized = true;
    header.minCapacity = kMinimumBuffer;
    table.add(requestCode(0xB04), std::move(header));
}

}  // namespace nerivo::emulator
