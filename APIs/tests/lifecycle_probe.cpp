// A program that uses the shared library the way its users' programs end:
//   lifecycle_probe return-listed            returns from main once devices are listed;
//   lifecycle_probe return-after MS          returns from main MS milliseconds after start;
//   lifecycle_probe exit-while-flashing IMG  exits while the update of device 1 polls;
//   lifecycle_probe restart-from-callback    stops and starts the library from a callback.
// None calls NerivoAPIUninitialize before it ends except the last. The exit
// status is 0 when the program got where it meant to; a hung or aborted exit
// is what the tests look for.

#include "NerivoAPI.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

template <typename Condition>
bool within(std::chrono::seconds limit, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool devicesListed() {
    NerivoAPIDeviceList* list = NerivoAPIGetDevicesList();
    const bool listed = list && list->count > 0;
    NerivoApiDeviceListFree(list);
    return listed;
}

std::u16string wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

std::atomic<int> announcements{0};
std::atomic<int> restartResult{1};

void restartOnFirstArrival(NerivoAPIDeviceHandle, void*) {
    if (announcements++ == 0) {
        const int stopped = NerivoAPIUninitialize();
        const int started = NerivoAPIInitialize();
        restartResult = stopped == 0 && started == 0 ? 0 : 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "return-listed") {
        NerivoAPIInitialize();
        return within(std::chrono::seconds(10), devicesListed) ? 0 : 3;
    }
    if (mode == "return-after" && argc > 2) {
        NerivoAPIInitialize();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "exit-while-flashing" && argc > 2) {
        NerivoAPIInitialize();
        if (!within(std::chrono::seconds(10), devicesListed) ||
            NerivoAPIFirmwareUpdateStart(1, wide(argv[2]).c_str()) != 0) {
            return 3;
        }
        int32_t progress = 0;
        if (!within(std::chrono::seconds(10), [&] {
                return NerivoAPIFirmwareUpdateGetProgress(1, &progress) == NerivoAPIRet_TryAgain && progress >= 5;
            })) {
            return 4;
        }
        std::exit(0);
    }
    if (mode == "restart-from-callback") {
        NerivoAPIAddNewDeviceCallback(restartOnFirstArrival, nullptr);
        NerivoAPIInitialize();
        // The first thread ends after its callback; the second announces
        // both devices again.
        if (!within(std::chrono::seconds(10), [] { return announcements >= 3; })) {
            return 3;
        }
        if (restartResult != 0) {
            return 4;
        }
        NerivoAPIRemoveNewDeviceCallback(restartOnFirstArrival);
        return NerivoAPIUninitialize() == 0 ? 0 : 5;
    }
    return 2;
}
