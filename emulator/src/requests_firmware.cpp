// Firmware upload: announced part sizes, chunks, commits and the device's
// programming progress. A committed part is programmed over a time that
// grows with its size (at once with --fast-firmware); once a part is
// programmed the device reports its new software firmware version.

#include "request_table.h"

#include <algorithm>

namespace nerivo::emulator {

namespace {

constexpr size_t kMaxChunk = 508;
constexpr uint8_t kProgrammed = 255;
constexpr uint8_t kHighestStep = 98;

using Clock = std::chrono::steady_clock;

// Flash programming: two seconds, plus one per 512 KiB.
Clock::duration programmingTime(size_t bytes) {
    return std::chrono::seconds(2) + std::chrono::milliseconds(bytes * 1000 / (512 * 1024));
}

// Word 1 of the version reply, the software firmware version, goes one up
// per flash: when part A is programmed, or part B without part A before it.
void finishProgramming(VirtualDevice& device, size_t part) {
    auto& partA = device.firmware[0];
    if (part == 0 || !partA.programmed) {
        device.versionWords[1] += 1;
    }
    device.firmware[part].programmed = true;
    if (part == 1) {
        partA.programmed = false;  // the flash is over
    }
}

Reply programmingProgress(RequestContext& ctx, size_t part) {
    auto& state = ctx.device.firmware[part];
    if (!state.programming) {
        return Reply::fail();  // nothing committed to program
    }
    const Clock::duration elapsed = Clock::now() - state.programmingSince;
    const Clock::duration total = programmingTime(state.received.size());
    if (ctx.state.options().fastFirmware || elapsed >= total) {
        state.programming = false;
        finishProgramming(ctx.device, part);
        return Reply::of(Bytes{kProgrammed});
    }
    const auto step = static_cast<uint8_t>(std::min<int64_t>(kHighestStep, elapsed * 100 / total));
    return Reply::of(Bytes{step});
}

void addPartRequests(RequestTable& table, size_t part) {
    const uint32_t offset = static_cast<uint32_t>(part);
    const bool a = part == 0;
    table.add(requestCode(0x900 + offset), writeRow(a ? "firmware size A" : "firmware size B", 4,
                                                    [part](RequestContext& ctx) {
                                                        auto& state = ctx.device.firmware[part];
                                                        state.announced = static_cast<uint32_t>(payloadValue(ctx.request));
                                                        state.received.clear();
                                                        state.programming = false;
                                                        state.programmed = false;
                                                        if (part == 0) {
                                                            ctx.device.firmware[1] = {};  // a new flash
                                                        }
                                                        return Reply::empty();
                                                    }));
    RequestRow chunk = writeRow(a ? "firmware chunk A" : "firmware chunk B", 0, [part](RequestContext& ctx) {
        auto& state = ctx.device.firmware[part];
        if (state.received.size() + ctx.request.payloadLength > state.announced) {
            return Reply::fail();  // more than announced
        }
        // Full chunks in order; only the last one of a part is shorter.
        if (ctx.request.payloadLength != std::min<size_t>(kMaxChunk, state.announced - state.received.size())) {
            return Reply::refuse("firmware chunks are 508 bytes, the last one the rest of the part");
        }
        state.received.insert(state.received.end(), ctx.request.payload,
                              ctx.request.payload + ctx.request.payloadLength);
        return Reply::empty();
    });
    chunk.minPayload = 1;
    chunk.maxPayload = kMaxChunk;
    table.add(requestCode(0x904 + offset), std::move(chunk));
    table.add(requestCode(0x902 + offset), writeRow(a ? "firmware commit A" : "firmware commit B", 0,
                                                    [part](RequestContext& ctx) {
                                                        auto& state = ctx.device.firmware[part];
                                                        if (state.announced == 0 ||
                                                            state.received.size() != state.announced) {
                                                            return Reply::fail();  // short of what was announced
                                                        }
                                                        state.programming = true;
                                                        state.programmingSince = Clock::now();
                                                        return Reply::empty();
                                                    }));
    table.add(requestCode(0x906 + offset),
              readRow(a ? "firmware progress A" : "firmware progress B", 1,
                      [part](RequestContext& ctx) { return programmingProgress(ctx, part); }));
}

}  // namespace

void addFirmwareRequests(RequestTable& table) {
    addPartRequests(table, 0);
    addPartRequests(table, 1);
}

}  // namespace nerivo::emulator
