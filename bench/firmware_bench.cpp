// Upload time of a 4 MiB firmware image (two 2 MiB parts, 508-byte chunks)
// through the library to the emulator. The emulator programs at once
// (--fast-firmware), so each part's progress is polled once and the 1 s poll
// interval never comes into play: the time is that of the upload.

#include "emulator_process.h"
#include "crc32.h"

#include "NerivoAPI.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kPartSize = 2u << 20;

void putLE(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct Rig {
    nerivo::testing::EmulatorProcess emulator{{"--fast-firmware"}};
    std::u16string imagePath;

    Rig() {
        std::vector<uint8_t> image(16 + 2 * kPartSize);
        const char tag[] = "+8XV";  // type 5's family, last character first
        for (size_t i = 0; i < 4; ++i) {
            image[i] = static_cast<uint8_t>(tag[i]);
        }
        for (size_t i = 16; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(i * 31);
        }
        putLE(image, 4, nerivo::detail::crc32(image.data() + 16, image.size() - 16));
        putLE(image, 8, kPartSize);
        putLE(image, 12, kPartSize);
        const std::string path = emulator.folder() + "/image.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
        imagePath.assign(path.begin(), path.end());

        NerivoAPIInitialize();
        NerivoAPIDeviceType type = 0;
        while (NerivoAPIGetDeviceType(1, &type) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Rig() { NerivoAPIUninitialize(); }
};

void BM_FirmwareUpload4MiB(benchmark::State& state) {
    static Rig rig;
    for (auto _ : state) {
        if (NerivoAPIFirmwareUpdateStart(1, rig.imagePath.c_str()) != 0) {
            state.SkipWithError("start refused");
            break;
        }
        int32_t progress = 0;
        int32_t status;
        while ((status = NerivoAPIFirmwareUpdateGetProgress(1, &progress)) == NerivoAPIRet_TryAgain) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (status != 0) {
            state.SkipWithError("update failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kPartSize));
}
BENCHMARK(BM_FirmwareUpload4MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
