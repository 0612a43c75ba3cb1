/*
 * Turns a request header and its input into an answer and a log entry. Enumeration has its own
 * path; any other code is split into device id and payload, checked against its table row, and run
 * under the devices mutex. Injected faults act at different stages: some before the handler, some
 * on the finished reply, and a cut only on the answer handed back. Both paths end in finish(),
 * which logs the outcome, while event waits are logged separately through logWait().
 */
#include "request_dispatcher.h"

#include "device_capabilities.h"

#include <cstdio>
#include <thread>

namespace nerivo::emulator {

namespace {

constexpr uint32_t kEnumerationCapacity = 80;  // up to 20 ids
constexpr size_t kDeviceIdLength = 4;

uint32_t idOf(const uint8_t* input) {
    // The top byte is widened before its shift so that it can't run into the sign bit of an int.
    // Bytes 02 01 00 00 give 258.
    return input[0] | input[1] << 8 | input[2] << 16 | static_cast<uint32_t>(input[3]) << 24;
}

bool sizesMatch(const RequestRow& row, const Request& request) {
    // Rows with a fixed reply need the exact buffer size, so a larger buffer is refused too. A
    // write row has reply size 0 and therefore takes only capacity 0.
    return request.payloadLength >= row.minPayload && request.payloadLength <= row.maxPayload &&
           (row.callerSized ? request.capacity >= row.minCapacity : request.capacity == row.replySize);
}

std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The request has run; only its reply is cut short.
Answer cutAsFaulted(Answer answer, const std::optional<Fault>& fault) {
    if (fault && fault->kind == FaultKind::Cut) {
        answer.cutAfter = fault->replySize;
    }
    return answer;
}

}  // namespace

// The state is held by reference and must outlive the dispatcher. The table is only read after
// this, so lookups take no lock.
RequestDispatcher::RequestDispatcher(EmulatorState& state, RequestTable table)
    : state_(state), table_(std::move(table)) {}

// `input` must hold header.inputLength bytes and stay alive during the call, since the payload is
// passed to handlers as a pointer into it.
Answer RequestDispatcher::answer(const platform::RequestHeader& header, const uint8_t* input) {
    LoggedRequest entry;
    entry.code = header.code;
    entry.capacity = header.outputCapacity;
    if (header.code == kEnumerateCode) {
        return enumerate(header, entry);
    }
    return deviceRequest(header, input, entry);
}

// Doesn't pass through finish(), so waits reach the log but are not printed in verbose mode.
void RequestDispatcher::logWait(uint32_t capacity, bool failed, const std::string& refusal) {
    LoggedRequest entry;
    entry.code = kWaitForEventCode;
    entry.capacity = capacity;
    entry.failed = failed;
    entry.returned = failed ? 0 : kEventRecordSize;
    entry.refusal = refusal;
    state_.log().append(std::move(entry));
}

Answer RequestDispatcher::enumerate(const platform::RequestHeader& header, LoggedRequest& entry) {
    // Enumeration addresses no device, so its faults are looked up under id 0.
    std::optional<Fault> fault = state_.faults().take(0, header.code);
    if (header.inputLength != 0) {
        entry.refusal = "enumeration carries no input";
        return finish(entry, true, {});
    }
    if (header.outputCapacity != kEnumerationCapacity) {
        entry.refusal = "enumeration takes an 80-byte reply buffer";
        return finish(entry, true, {});
    }
    if (fault && fault->kind == FaultKind::Fail) {
        // Returns before the client is registered or its events are settled, so a failed
        // enumeration leaves the event queues as they were.
        return finish(entry, true, {});
    }
    Bytes ids;
    {
        // The client learns the present devices now: queued events that only
        // repeat or contradict that go, atomically with the answer.
        std::lock_guard<std::mutex> lock(state_.devicesMutex());
        for (uint32_t id : state_.presentIds()) {
            Bytes bytes = le32(id);
            ids.insert(ids.end(), bytes.begin(), bytes.end());
        }
        if (fault && fault->kind == FaultKind::ReplySize) {
            ids.resize(fault->replySize);
        }
        // Whole ids are kept up to the 80-byte limit: 21 present devices make 84 bytes, and the
        // last id is dropped.
        ids.resize(std::min<size_t>(ids.size(), std::min(kEnumerationCapacity, header.outputCapacity)));
        // Rebuilt from the trimmed bytes, not from the present devices, so events are settled
        // against what the reply says. With ids 1, 2, 3 and a reply size of 6, only id 1 is
        // complete and counts as told.
        std::vector<uint32_t> told;
        for (size_t at = 0; at + 4 <= ids.size(); at += 4) {
            told.push_back(idOf(&ids[at]));
        }
        state_.events().registerClient(header.clientToken);
        state_.events().settleAfterEnumeration(header.clientToken, told);
    }
    return cutAsFaulted(finish(entry, false, std::move(ids)), fault);
}

Answer RequestDispatcher::deviceRequest(const platform::RequestHeader& header, const uint8_t* input,
                                        LoggedRequest& entry) {
    if (header.inputLength < kDeviceIdLength) {
        entry.refusal = "a device request starts with the device id";
        return finish(entry, true, {});
    }
    Request request;
    request.code = header.code;
    request.deviceId = idOf(input);
    request.payload = input + kDeviceIdLength;
    request.payloadLength = header.inputLength - kDeviceIdLength;
    request.capacity = header.outputCapacity;
    entry.hasId = true;
    entry.deviceId = request.deviceId;
    // Copied because the log entry outlives the input buffer. It is filled before the checks below
    // so that refused requests are logged with their payload too.
    entry.input.assign(request.payload, request.payload + request.payloadLength);

    const RequestRow* row = table_.find(header.code);
    if (!row) {
        entry.refusal = "unknown request code";
        return finish(entry, true, {});
    }
    if (!sizesMatch(*row, request)) {
        entry.refusal = "payload or reply size differs from the request's layout";
        return finish(entry, true, {});
    }

    // Looked up after the layout checks, so a malformed request is refused without involving the
    // fault list.
    std::optional<Fault> fault = state_.faults().take(request.deviceId, request.code);
    if (fault && fault->kind == FaultKind::Delay) {
        // Sleeps without the devices mutex, so other threads' requests can proceed. The device is
        // looked up afterwards and may have gone by then, which fails the request.
        std::this_thread::sleep_for(fault->delay);
    }

    Reply reply;
    {
        std::lock_guard<std::mutex> lock(state_.devicesMutex());
        VirtualDevice* device = state_.findDevice(request.deviceId);
        // The order decides which result wins: a missing device, then a strict capability refusal,
        // then an injected failure, then a reply override. The handler runs only if none applies,
        // so an overridden request changes no device state.
        if (!device) {
            reply = Reply::fail();
        } else if (state_.options().strict && row->capability != 0 &&
                   (deviceCapabilities(*device) & row->capability) == 0) {
            reply = Reply::refuse("the device lacks capability " + hexText(row->capability));
        } else if (fault && fault->kind == FaultKind::Fail) {
            reply = Reply::fail();
        } else if (auto override = device->replyOverrides.find(request.code);
                   override != device->replyOverrides.end()) {
            reply = Reply::of(override->second);
        } else {
            RequestContext context{state_, *device, request};
            reply = row->handler(context);
        }
    }
    // These faults reshape a reply whose handler has already taken effect. Failed replies carry no
    // bytes and are left alone.
    if (!reply.failed && fault) {
        if (fault->kind == FaultKind::Empty) {
            reply.bytes.clear();
        } else if (fault->kind == FaultKind::ReplySize) {
            reply.bytes.resize(fault->replySize, 0);
        }
    }
    // Applied last, so even a reply-size fault can't exceed the caller's buffer: size 12 with
    // capacity 8 returns 8 bytes.
    if (reply.bytes.size() > request.capacity) {
        reply.bytes.resize(request.capacity);
    }
    entry.refusal = std::move(reply.refusal);
    // The cut is added after logging, so the entry shows the full reply size although the
    // connection closes early.
    return cutAsFaulted(finish(entry, reply.failed, std::move(reply.bytes)), fault);
}

Answer RequestDispatcher::finish(LoggedRequest& entry, bool failed, Bytes bytes) {
    entry.failed = failed;
    entry.returned = failed ? 0 : static_cast<uint32_t>(bytes.size());
    if (state_.options().verbose) {
        std::fprintf(stderr, "nerivo-emulator: code 0x%08X id %u in %zu cap %u -> %s %u%s%s\n", entry.code,
                     entry.deviceId, entry.input.size(), entry.capacity, failed ? "failed" : "ok", entry.returned,
                     entry.refusal.empty() ? "" : ": ", entry.refusal.c_str());
    }
    state_.log().append(entry);
    return Answer{failed, std::move(bytes), std::nullopt};
}

}  // namespace nerivo::emulator
