// Disk dump: the driver writes the device's traffic to capture files on the
// host; the library configures, starts, stops and reads its status.

#include "byte_codec.h"
#include "capability_bits.h"
#include "device_registry.h"
#include "export_guard.h"
#include "request_codes.h"
#include "transport.h"
#include "wide_path.h"

#include <vector>

using namespace nerivo::detail;

namespace {

constexpr int32_t kStatusReplySize = 8256;

// The width of T is the length of the payload, so the callers name T outright; left to deduction,
// a change to a member's type would change the message.
template <typename T>
int32_t sendValue(uint32_t deviceId, uint32_t code, T value) {
    uint8_t bytes[sizeof(T)];
    storeLE(bytes, value);
    return sendControlRequest(deviceId, code, bytes, sizeof bytes, nullptr, 0);
}

// The flags travel as one byte, set only for the value 1.
uint8_t flagByte(int32_t member) { return member == 1 ? 1 : 0; }

// The full path in UTF-16 with its terminator; any failure is -1.
int32_t sendCapturePath(uint32_t deviceId, const NerivoAPIWideChar* capturePath) {
    // Each conversion runs only if the one before gave a result, so a single test of the last one
    // covers all three.
    std::optional<std::string> narrow = utf16ToUtf8(wideText(capturePath));
    std::optional<std::string> full = narrow ? fullPathName(*narrow) : std::nullopt;
    std::optional<std::u16string> wide = full ? utf8ToUtf16(*full) : std::nullopt;
    if (!wide) {
        return NerivoAPIRet_Failure;
    }
    // Two bytes for each UTF-16 unit and two for the terminator, which the zero fill supplies: a
    // path of 10 units makes 22 bytes.
    std::vector<uint8_t> payload(2 * (wide->size() + 1), 0);
    for (size_t i = 0; i < wide->size(); ++i) {
        storeLE<uint16_t>(payload.data() + 2 * i, (*wide)[i]);
    }
    const int32_t transport = sendControlRequest(deviceId, code::DiskDumpPath, payload.data(),
                                                 static_cast<int32_t>(payload.size()), nullptr, 0);
    // The transport's own code is dropped here, unlike in sendValue, which hands it on.
    return transport == 0 ? 0 : NerivoAPIRet_Failure;
}

// Runs the steps in order and stops at the first that does not answer 0.
template <typename... Steps>
int32_t untilFailure(Steps&&... steps) {
    // The fold below joins the steps with ||, so the first non-zero answer ends it and stays in
    // result. If three steps would answer 0, -1 and 0, the third never runs and -1 is returned.
    int32_t result = 0;
    (void)(... || ((result = steps()) != 0));
    return result;
}

}  // namespace

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIDiskDumpSetConfig(uint32_t deviceId, const NerivoAPIDiskDumpConfig* config) {
    return guardExport([&]() -> NerivoAPIRet {
        // No gate is passed, so any listed device gets this far; the capability bits are tested
        // one by one below.
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        const NerivoAPICapabilities mask = NerivoAPIGetDeviceCapabilitiesEx(deviceId);
        // Tested ahead of the first send, so this refusal leaves the device's settings as they
        // were.
        if (config->option2 != 0 && (mask & capability::DiskDumpOption2) == 0) {
            return NerivoAPIRet_Unsupported;
        }
        const NerivoAPIDiskDumpConfig& c = *config;
        // Each setting is a request of its own. Wrapping them in lambdas holds every send back
        // until the one before it has answered 0; plain calls as arguments would all run, in no
        // fixed order.
        const int32_t common = untilFailure(
            [&] { return sendValue<uint8_t>(deviceId, code::DiskDumpLoop, flagByte(c.loop)); },
            [&] { return sendValue<uint64_t>(deviceId, code::DiskDumpFileSizeLimit, c.fileSizeLimit); },
            [&] { return sendValue<uint64_t>(deviceId, code::DiskDumpCacheSize, c.cacheSize); },
            [&] { return sendCapturePath(deviceId, c.capturePath); },
            [&] { return sendValue<uint32_t>(deviceId, code::DiskDumpFileCount, c.fileCount); });
        if (common != 0) {
            return common;
        }
        // The device keeps what was sent so far; callers send the whole
        // configuration again before the next start.
        if (c.mode != 0 || (mask & capability::DiskDump) == 0) {
            // By now the five settings above have been sent, so this answer does not mean that
            // nothing changed.
            return NerivoAPIRet_Unsupported;
        }
        // The last step also runs for a device without the option 2 bit, but it then carries 0,
        // since the check at the top let no other value through.
        return untilFailure([&] { return sendValue<uint32_t>(deviceId, code::DiskDumpZero, 0); },
                            [&] { return sendValue<uint8_t>(deviceId, code::DiskDumpOption1, flagByte(c.option1)); },
                            [&] { return sendValue<uint32_t>(deviceId, code::DiskDumpDurationLimit, c.durationLimit); },
                            [&] { return sendValue<uint8_t>(deviceId, code::DiskDumpOption2, flagByte(c.option2)); });
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIDiskDumpStart(uint32_t deviceId) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        // Unlike the configuration steps, the transport's answer passes through commandRule before
        // the caller sees it.
        return commandRule(sendControlRequest(deviceId, code::DiskDumpStart, nullptr, 0, nullptr, 0));
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIDiskDumpStop(uint32_t deviceId) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        return commandRule(sendControlRequest(deviceId, code::DiskDumpStop, nullptr, 0, nullptr, 0));
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIDiskDumpGetStatus(uint32_t deviceId, NerivoAPIDiskDumpStatus* status) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        std::vector<uint8_t> reply(kStatusReplySize, 0);
        const int32_t transport =
            sendControlRequest(deviceId, code::DiskDumpStatus, nullptr, 0, reply.data(), kStatusReplySize);
        // The caller's status is filled only after this test, so a failed read leaves it
        // untouched.
        if (NerivoAPIRet ret = readRule(transport, kStatusReplySize); ret != 0) {
            return ret;
        }
        // Counts in 64-bit little-endian words from the start of the reply. The highest index used
        // is 7, bytes 56 to 63, well within the buffer.
        auto word = [&](size_t index) { return loadLE<uint64_t>(reply.data() + 8 * index); };
        // Any non-zero word becomes 1, so the two flags hold just 0 or 1.
        status->running = word(0) != 0 ? 1 : 0;
        status->highCacheUsage = word(1) != 0 ? 1 : 0;
        status->usedCache = word(2);
        status->bytesWritten = word(3);
        status->bytesDropped = word(4);
        status->errorStatus = mapDiskDumpStatus(word(5));
        status->maxCacheSize = word(6);
        status->filesWritten = word(7);
        return NerivoAPIRet_Success;
    });
}

}  // extern "C"
