// The capture page and firmware update with emulated devices.
// - One showDirectCaptureStatus with six devices in the capture table: each
//   light is one disk-dump status request on the GUI thread.
// - A minute of the GUI-stall probe with those six devices listed, the first
//   one selected and capturing, and its one-second status tick (target:
//   longest stall under 50 ms).
// - A 1 MiB image flashed through the window on the emulator's realistic
//   programming time, from the request to the result's box.
// Run: ./build/bench/manager_capture_bench

#include "emulator_process.h"
#include "firmware_image_file.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTableWidget>

#include <chrono>
#include <fstream>
#include <memory>

namespace {

// Each benchmark builds a real MainWindow against its own emulator process, waits for devices by
// running the event loop, times work on the GUI thread and hands the samples to reportLatencies.
// SixDevices is the shared set-up of the two capture benchmarks; its start() must have returned
// true before the window is used. The firmware benchmark sets up its own window and default
// emulator. Iteration counts are fixed because the samples gathered inside the loops, not the
// library's own timing, carry the result.
constexpr int kDevices = 6;
constexpr int kStatusCalls = 500;
constexpr auto kProbeDuration = std::chrono::seconds(60);

std::string inFolder(const QTemporaryDir& folder, const char* name) { return folder.filePath(name).toStdString(); }

// Members are destroyed in reverse order: the window goes while the emulator still runs, and the
// folder with the device list and any capture file goes last.
struct SixDevices {
    QTemporaryDir folder;
    std::unique_ptr<nerivo::testing::EmulatorProcess> emulator;
    std::unique_ptr<MainWindow> window;

    // The temporary stream closes at the end of its statement, so the device list is complete on
    // disk before the emulator is told to read it. The emulator comes before the window, whose
    // construction starts the library. Returns false when the table has not reached six rows
    // before the wait gives up.
    bool start() {
        std::ofstream(inFolder(folder, "devices.json")) << R"({"devices": [
            {"id": 1, "model": "0x4D"}, {"id": 2, "model": "0x4F", "gps": true}, {"id": 3, "model": "0x4B"},
            {"id": 4, "model": "0x4D"}, {"id": 5, "model": "0x4F", "gps": true}, {"id": 6, "model": "0x4C"}]})";
        emulator = std::make_unique<nerivo::testing::EmulatorProcess>(
            std::vector<std::string>{"--devices", inFolder(folder, "devices.json"), "--fast-firmware"});
        window = std::make_unique<MainWindow>();
        return manager_testing::processEventsUntil(
            [&] { return window->form()->tableDevicesCapturingStatus->rowCount() == kDevices; });
    }
};

void BM_ShowDirectCaptureStatusSixDevices(benchmark::State& state) {
    SixDevices rig;
    if (!rig.start()) {
        state.SkipWithError("the devices did not arrive");
        return;
    }
    rig.window->statisticsTimer()->stop();
    StatsThreadInfo status = StatsThreadInfo::forDevice(rig.window->currentHandle);
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < kStatusCalls; ++i) {
            // Each call gets a different byte count, 1 MiB more than the last: 0 for the first,
            // 499 MiB for the last. A repeated value could let a label skip its update.
            status.diskDumpStatus.bytesWritten = static_cast<uint64_t>(i) << 20;
            const auto start = std::chrono::steady_clock::now();
            rig.window->showDirectCaptureStatus(status);
            latencies.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    manager_bench::reportLatencies(state, latencies);
}
BENCHMARK(BM_ShowDirectCaptureStatusSixDevices)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CapturePageGuiStall(benchmark::State& state) {
    SixDevices rig;
    if (!rig.start()) {
        state.SkipWithError("the devices did not arrive");
        return;
    }
    rig.window->show();
    Ui_MainWindow* ui = rig.window->form();
    ui->tabWidget->setCurrentWidget(ui->captureTab);
    // The capture writes into the rig's temporary folder, so its file disappears with the rig.
    ui->capture_filename->setText(QString::fromStdString(inFolder(rig.folder, "stall.pcapng")));
    // The first status record enables the button.
    if (!manager_testing::processEventsUntil([&] { return ui->capture_start_btn->isEnabled(); })) {
        state.SkipWithError("no status record");
        return;
    }
    ui->capture_start_btn->click();
    // Waiting for the flag keeps the cost of starting the capture out of the probe's samples.
    if (!manager_testing::processEventsUntil([&] { return rig.window->capturing; })) {
        state.SkipWithError("the capture did not start");
        return;
    }
    // The probe's timer fires only while events run. A thread blocked for 60 ms right after a tick
    // gives one sample of about 50 ms, not several, because each tick sets the next due time from
    // its own.
    manager_bench::GuiProbe probe;
    for (auto _ : state) {
        probe.start();
        manager_testing::processEventsFor(std::chrono::duration_cast<std::chrono::milliseconds>(kProbeDuration));
        probe.stop();
    }
    // Checked again after the minute: a capture that stopped on its own would have left the probe
    // timing an idle page.
    if (!rig.window->capturing) {
        state.SkipWithError("the capture did not run");
    }
    manager_bench::reportLatencies(state, probe.lateness);
}
BENCHMARK(BM_CapturePageGuiStall)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FlashOneMiBThroughTheWindow(benchmark::State& state) {
    QTemporaryDir folder;
    const std::string image = inFolder(folder, "one.img");
    nerivo::testing::writeFirmwareImage(image, nerivo::testing::firmwareImage("VX8+", 512 * 1024, 512 * 1024));
    nerivo::testing::EmulatorProcess emulator;
    // Made before the window so that it can answer boxes from the window's construction on, and it
    // outlives the window.
    manager_testing::ScriptedPrompts prompts;
    MainWindow window;
    if (!manager_testing::processEventsUntil([&] { return window.currentHandle == 1; })) {
        state.SkipWithError("device 1 did not arrive first");
        return;
    }
    // The samples are in milliseconds, as reportLatencies expects. With three of them the 99th
    // percentile is the maximum: 0.99 * 2 + 0.5 truncates to index 2.
    std::vector<double> seconds;
    for (auto _ : state) {
        const size_t asked = prompts.asked.size();
        const auto start = std::chrono::steady_clock::now();
        window.startFirmwareUpdate(1, QString::fromStdString(image));
        // updateRunning is false after a failure as well, so its fall alone proves nothing.
        // Exactly one new box must have appeared, and its text decides. The count is compared
        // first, which also guarantees that back() has an element.
        if (!manager_testing::processEventsUntil([&] { return !window.updateRunning; }, std::chrono::seconds(60)) ||
            prompts.asked.size() != asked + 1 || !prompts.asked.back().text.startsWith("Firmware successfully")) {
            state.SkipWithError("the update failed");
            return;
        }
        seconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    manager_bench::reportLatencies(state, seconds);
}
BENCHMARK(BM_FlashOneMiBThroughTheWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
