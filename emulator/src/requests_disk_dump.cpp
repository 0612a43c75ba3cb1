// Disk dump: the configuration requests, start, stop and status.

#include "device_capabilities.h"
#include "disk_dump_session.h"
#include "request_table.h"

namespace nerivo::emulator {

namespace {

// 65536 bytes, or 32768 UTF-16 units with the terminator included.
constexpr size_t kMaxPathBytes = 2 * 32768;
constexpr uint32_t kDiskDumpOption2 = 0x80000;

// A start the device refuses fails the request; the status and an event
// carry the reason.
Reply refuseStart(RequestContext& ctx, uint64_t statusCode) {
    ctx.device.diskDumpSession.reset();  // ended: the status now tells the refusal
    // The status request reads this code only while no session exists, so it works together with
    // the reset above.
    ctx.device.diskDumpRefusal = statusCode;
    ctx.state.events().post(makeDiskDumpRecord(ctx.device.id, false, statusCode));
    return Reply::fail();
}

// The full path in UTF-16 with its one terminator, as the library sends it
// after asking the platform for the absolute form.
Reply storePath(RequestContext& ctx) {
    const Request& request = ctx.request;
    // Checked first, because the loop below would silently drop an odd last byte.
    if (request.payloadLength % 2 != 0) {
        return Reply::refuse("the capture path is UTF-16");
    }
    std::u16string text;
    // Joins byte pairs, low byte first. "/a" arrives as 2F 00 61 00 00 00, becomes three units and
    // is stored as two once the terminator is removed.
    for (size_t i = 0; i + 1 < request.payloadLength; i += 2) {
        text += static_cast<char16_t>(request.payload[i] | request.payload[i + 1] << 8);
    }
    if (text.empty() || text.back() != u'\0') {
        return Reply::refuse("the capture path ends with its terminator");
    }
    // Removed before the search, so any NUL found below lies inside the path.
    text.pop_back();
    if (text.find(u'\0') != std::u16string::npos) {
        return Reply::refuse("the capture path holds no NUL before its terminator");
    }
    // A lone terminator passes the row's 2-byte minimum and ends up here as an empty text. The
    // empty test must come first, since front() needs at least one character.
    if (text.empty() || text.front() != u'/') {
        return Reply::refuse("the capture path is absolute");
    }
    // Reached only when every check has passed, so a refused path leaves the earlier one in place.
    ctx.device.diskDump.path = text;
    ctx.device.diskDump.pathSet = true;
    return Reply::empty();
}

Reply startDiskDump(RequestContext& ctx) {
    VirtualDevice& device = ctx.device;
    // A finished session is kept so its status can still be read, hence a session object alone
    // doesn't mean that a dump is running.
    if (device.diskDumpSession && !device.diskDumpSession->finished()) {
        return Reply::fail();  // already running; nothing changes
    }
    // Judges the stored configuration only now. The configuration requests accept values one at a
    // time, so they can arrive in any order before the start.
    DiskDumpStartCheck check = checkDiskDumpStart(device.diskDump, ctx.state.options().captureRoot);
    if (check.statusCode != disk_dump_code::kOk) {
        return refuseStart(ctx, check.statusCode);
    }
    // The previous writer has ended, so this wait is short.
    device.diskDumpSession.reset();
    // Clears the reason left by an earlier refused start.
    device.diskDumpRefusal = disk_dump_code::kOk;
    // The session takes the settings produced by the check, which are moved out, so `check` must
    // not be read for them afterwards.
    device.diskDumpSession = std::make_shared<DiskDumpSession>(device.id, std::move(check.settings), device.traffic,
                                                               device.clockOffsetNs, ctx.state.events());
    return Reply::empty();
}

}  // namespace

void addDiskDumpRequests(RequestTable& table) {
    table.add(requestCode(0xA00), writeRow("disk dump start", 0, startDiskDump));
    table.add(requestCode(0xA01), writeRow("disk dump stop", 0, [](RequestContext& ctx) {
                  // Only asks the session to stop and keeps the object, so later status requests
                  // still report on it. Without a session the stop succeeds and does nothing.
                  if (ctx.device.diskDumpSession) {
                      ctx.device.diskDumpSession->requestStop();
                  }
                  return Reply::empty();
              }));
    // Built as a write row for its empty reply, then widened, because the path is the one payload
    // here that varies in length.
    RequestRow path = writeRow("disk dump path", 0, storePath);
    path.minPayload = 2;
    path.maxPayload = kMaxPathBytes;
    table.add(requestCode(0xA02), std::move(path));
    table.add(requestCode(0xA03),
              flagRow("disk dump loop", [](VirtualDevice& device, uint8_t flag) { device.diskDump.loop = flag; }));
    table.add(requestCode(0xA04), flagRow("disk dump option 1", [](VirtualDevice& device, uint8_t flag) {
                  device.diskDump.option1 = flag;
              }));
    table.add(requestCode(0xA05), writeRow("disk dump file count", 4, [](RequestContext& ctx) {
                  // The row fixes the payload at four bytes, so the narrowing cast loses nothing.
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
    table.add(requestCode(0xA08), readRow("disk dump status", kDiskDumpStatusReplySize, [](RequestContext& ctx) {
                  DiskDumpStatusWords words;
                  // A session, running or finished, speaks for itself. Without one, the reply
                  // holds default words plus the last refusal code, which is how a client learns
                  // why its start failed.
                  if (ctx.device.diskDumpSession) {
                      words = ctx.device.diskDumpSession->status();
                  } else {
                      words.statusCode = ctx.device.diskDumpRefusal;
                  }
                  return Reply::of(diskDumpStatusReply(words));
              }));
    table.add(requestCode(0xA09), writeRow("disk dump zero value", 4, [](RequestContext& ctx) {
                  // Nothing is stored. A nonzero value is a plain device failure, not a refusal,
                  // so the log shows no broken wire rule.
                  return payloadValue(ctx.request) == 0 ? Reply::empty() : Reply::fail();
              }));
    table.add(requestCode(0xA0A), writeRow("disk dump duration limit", 4, [](RequestContext& ctx) {
                  ctx.device.diskDump.durationLimit = static_cast<uint32_t>(payloadValue(ctx.request));
                  return Reply::empty();
              }));
    // Doesn't use flagRow() because the check depends on the value: switching the option on needs
    // a capability beyond the one that gates the row.
    table.add(requestCode(0xA0B), writeRow("disk dump option 2", 1, [](RequestContext& ctx) {
                  const uint8_t flag = ctx.request.payload[0];
                  if (flag > 1) {
                      return Reply::refuse("a flag byte is 0 or 1");
                  }
                  // Writing 0 is accepted without that capability, and outside strict mode so is
                  // 1.
                  if (flag == 1 && ctx.state.options().strict &&
                      (deviceCapabilities(ctx.device) & kDiskDumpOption2) == 0) {
                      return Reply::refuse("option 2 needs capability 0x80000");
                  }
                  ctx.device.diskDump.option2 = flag;
                  return Reply::empty();
              }));
}

}  // namespace nerivo::emulator
