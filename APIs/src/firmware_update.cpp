// Firmware update: one worker thread per update, one update at a time in the
// whole library. The worker checks the image, uploads its two parts in small
// chunks and follows the device's programming progress; callers poll.

#include "byte_codec.h"
#include "device_registry.h"
#include "export_guard.h"
#include "firmware_image.h"
#include "firmware_update.h"
#include "fork_handlers.h"
#include "library_state.h"
#include "request_codes.h"
#include "transport.h"
#include "wide_path.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>

using namespace nerivo::detail;

namespace {

constexpr size_t kMaxChunk = 508;
constexpr size_t kMaxNarrowPath = 4096;
constexpr uint8_t kProgrammingDone = 255;
constexpr auto kPollInterval = std::chrono::milliseconds(1000);

// Status, progress and the running flag are read by callers without a lock.
struct FirmwareUpdateState {
    std::atomic<bool> running{false};
    std::atomic<NerivoAPIRet> status{NerivoAPIRet_NotStarted};
    std::atomic<int32_t> progress{0};

    // The last worker, kept until a later start or progress query joins it.
    std::mutex workerMutex;
    std::thread worker;

    // Set while the library stops: the worker gives up at its next chunk or
    // poll instead of following a device that may never finish.
    std::atomic<bool> stopping{false};
    WaitInterrupt requests;  // breaks the worker's request in flight
    std::mutex pauseMutex;
    std::condition_variable pauseChanged;

    // Waits between two polls; false when the update is to stop.
    bool pause() {
        std::unique_lock<std::mutex> lock(pauseMutex);
        return !pauseChanged.wait_for(lock, kPollInterval, [&] { return stopping.load(); });
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(pauseMutex);
            stopping = true;
        }
        pauseChanged.notify_all();
        requests.trigger();
        {
            std::lock_guard<std::mutex> lock(workerMutex);
            if (worker.joinable()) {
                worker.join();
            }
        }
        stopping = false;
        requests.reset();
    }

    // Joins the last worker once it has finished; a start sets the running
    // flag before it takes the lock, so a new worker is never waited for.
    void joinFinishedWorker() {
        std::lock_guard<std::mutex> lock(workerMutex);
        if (!running && worker.joinable()) {
            worker.join();
        }
    }

    ~FirmwareUpdateState() { stop(); }
};

// Made after the library state, so it is destroyed before it: the last
// worker is stopped while the device list is still there.
FirmwareUpdateState& updateState() {
    libraryState();
    static FirmwareUpdateState state;
    return state;
}

struct PartCodes {
    uint32_t size;
    uint32_t chunk;
    uint32_t commit;
    uint32_t progress;
};
constexpr PartCodes kPartA{code::FirmwareSizeA, code::FirmwareChunkA, code::FirmwareCommitA, code::FirmwareProgressA};
constexpr PartCodes kPartB{code::FirmwareSizeB, code::FirmwareChunkB, code::FirmwareCommitB, code::FirmwareProgressB};

// Announce the length, send the chunks in order, commit.
int32_t uploadFirmwarePart(uint32_t deviceId, const PartCodes& codes, const uint8_t* data, size_t length) {
    uint8_t announced[4];
    storeLE<uint32_t>(announced, static_cast<uint32_t>(length));
    if (int32_t transport = sendControlRequest(deviceId, codes.size, announced, sizeof announced, nullptr, 0);
        transport != 0) {
        return transport;
    }
    for (size_t offset = 0; offset < length; offset += kMaxChunk) {
        const auto chunk = static_cast<int32_t>(std::min(kMaxChunk, length - offset));
        if (updateState().stopping ||
            sendControlRequest(deviceId, codes.chunk, data + offset, chunk, nullptr, 0) != 0) {
            return NerivoAPIRet_Failure;
        }
    }
    return commandRule(sendControlRequest(deviceId, codes.commit, nullptr, 0, nullptr, 0));
}

int32_t uploadFirmwarePartA(uint32_t deviceId, const uint8_t* data, size_t length) {
    return uploadFirmwarePart(deviceId, kPartA, data, length);
}

int32_t uploadFirmwarePartB(uint32_t deviceId, const uint8_t* data, size_t length) {
    return uploadFirmwarePart(deviceId, kPartB, data, length);
}

// Follows the device's programming of a part until it reports done (255);
// below 99, progress = base + span * p / 100. However long the device
// takes, but false when a poll gets no one-byte answer or the library stops
// meanwhile. A poll fails when the device went away, or came back having
// forgotten the part it was programming: either way the part may be half
// written, so the device is not flashed.
bool followProgramming(uint32_t deviceId, uint32_t progressCode, int32_t base, int32_t span) {
    FirmwareUpdateState& state = updateState();
    while (true) {
        uint8_t p = 0;
        if (sendControlRequest(deviceId, progressCode, nullptr, 0, &p, 1) != 1) {
            return false;
        }
        if (p == kProgrammingDone) {
            return true;
        }
        if (p < 99) {
            state.progress = base + span * p / 100;
        }
        if (!state.pause()) {
            return false;
        }
    }
}

NerivoAPIRet runFirmwareUpdate(uint32_t deviceId, const std::u16string& widePath) {
    FirmwareUpdateState& state = updateState();
    std::optional<std::string> path = utf16ToUtf8(widePath);
    if (!path || path->empty() || path->size() >= kMaxNarrowPath) {
        return NerivoAPIRet_CannotOpenFile;
    }
    NerivoAPIDeviceType type = 0;
    if (NerivoAPIRet ret = NerivoAPIGetDeviceType(deviceId, &type); ret != 0) {
        return ret;
    }
    std::vector<uint8_t> image;
    if (NerivoAPIRet ret = readFirmwareFile(*path, image); ret != 0) {
        return ret;
    }
    std::optional<FirmwareParts> parts = checkFirmwareImage(image, type);
    if (!parts) {
        return NerivoAPIRet_InvalidFirmware;
    }
    if (parts->lengthA > 0) {
        if (uploadFirmwarePartA(deviceId, image.data() + parts->offsetA, parts->lengthA) != 0) {
            return NerivoAPIRet_Failure;
        }
        state.progress = 5;
        if (!followProgramming(deviceId, code::FirmwareProgressA, 10, 15)) {
            return NerivoAPIRet_Failure;
        }
    }
    if (parts->lengthB > 0) {
        state.progress = 25;
        if (uploadFirmwarePartB(deviceId, image.data() + parts->offsetB, parts->lengthB) != 0) {
            return NerivoAPIRet_Failure;
        }
        state.progress = 30;
        // Polled afresh: part A's final "done" says nothing about part B.
        if (!followProgramming(deviceId, code::FirmwareProgressB, 50, 50)) {
            return NerivoAPIRet_Failure;
        }
    }
    state.progress = 100;
    return NerivoAPIRet_Success;
}

void firmwareUpdateWorker(uint32_t deviceId, std::u16string widePath) {
    FirmwareUpdateState& state = updateState();
    ThreadInterruptScope interruptible(state.requests);
    NerivoAPIRet result;
    try {
        result = runFirmwareUpdate(deviceId, widePath);
    } catch (...) {
        result = NerivoAPIRet_Failure;  // out of memory: nothing may leave the thread
    }
    state.status = result;
    state.running = false;
}

}  // namespace

namespace nerivo::detail {

void stopFirmwareUpdate() { updateState().stop(); }

void makeFirmwareUpdateState() { updateState(); }

void forgetFirmwareUpdateInChild() {
    // Made anew over the parent's: its worker is dropped, never joined, and
    // its locks, which the worker may hold at the fork, are free.
    ::new (&updateState()) FirmwareUpdateState;
}

}  // namespace nerivo::detail

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIFirmwareUpdateStart(uint32_t deviceId, const NerivoAPIWideChar* imagePath) {
    return guardExport([&]() -> NerivoAPIRet {
        if (!findDevice(deviceId)) {
            return NerivoAPIRet_NoDevice;
        }
        FirmwareUpdateState& state = updateState();
        if (state.running.exchange(true)) {
            return NerivoAPIRet_NotReady;
        }
        state.status = NerivoAPIRet_TryAgain;
        state.progress = 0;
        try {
            std::u16string path(wideText(imagePath));
            std::lock_guard<std::mutex> lock(state.workerMutex);
            if (state.worker.joinable()) {
                state.worker.join();
            }
            state.worker = std::thread(firmwareUpdateWorker, deviceId, std::move(path));
        } catch (...) {
            state.status = NerivoAPIRet_Failure;
            state.running = false;
            throw;
        }
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIFirmwareUpdateGetProgress(uint32_t deviceId, int32_t* progress) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        FirmwareUpdateState& state = updateState();
        state.joinFinishedWorker();
        *progress = state.progress;
        return state.status;
    });
}

}  // extern "C"
