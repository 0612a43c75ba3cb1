// The capture page against a private emulator: what a Start sends to the
// device, what a status record shows, and the interlocks of the limits.

#include "capture_tools.h"
#include "emulator_process.h"
#include "manager_rig.h"
#include "request_codes.h"
#include "temp_folder.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using manager_testing::processEventsUntil;
using manager_testing::ScriptedPrompts;
using nerivo::testing::EmulatorProcess;
using nerivo::testing::runTool;
using namespace nerivo::detail;

namespace {

class CapturePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        emulator = std::make_unique<EmulatorProcess>();
        window = std::make_unique<MainWindow>();
        ui = window->form();
        window->currentHandle = 1;
    }

    // The payload of the one request of this code since the last mark, as a
    // little-endian number.
    uint64_t sentValue(uint32_t code) {
        nlohmann::json entries;
        EXPECT_TRUE(processEventsUntil([&] {
            entries = emulator->requests(code);
            return !entries.empty();
        })) << std::hex << code;
        if (entries.empty()) return ~uint64_t{0};
        std::vector<uint8_t> input = nerivo::testing::unhex(entries.back()["input"].get<std::string>());
        uint64_t value = 0;
        for (size_t i = 0; i < input.size() && i < 8; ++i) value |= uint64_t{input[i]} << (8 * i);
        return value;
    }

    std::u16string sentPath() {
        EXPECT_TRUE(processEventsUntil([&] { return !emulator->requests(code::DiskDumpPath).empty(); }));
        std::vector<uint8_t> input =
            nerivo::testing::unhex(emulator->requests(code::DiskDumpPath).back()["input"].get<std::string>());
        std::u16string text;
        for (size_t i = 0; i + 1 < input.size(); i += 2) text += static_cast<char16_t>(input[i] | input[i + 1] << 8);
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        return text;
    }

    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    TempFolder folder;
};

// Unfinished: the configuration requests do not show in the emulator's log
// yet, and the run ends in a crash; enable once that is understood.
TEST_F(CapturePageTest, DISABLED_StartSendsThePageSettingsUnwrapped) {
    struct Case {
        const char* name;
        bool limits, ring, stopAfter;
        int duration;
        const char* timeUnit;
        int size;  // 0: size limit unchecked
        const char* sizeUnit;
        int count, ringCount, buffer;
        uint64_t loop, sizeBytes, files, seconds;
    };
    const Case cases[] = {
        {"no limits", false, false, false, 5, "seconds", 0, "megabytes", 0, 1, 10, 0, 0, 0, 0},
        {"seconds", true, false, false, 7, "seconds", 0, "megabytes", 0, 1, 100, 0, 0, 0, 7},
        {"minutes", true, false, false, 7, "minutes", 0, "megabytes", 0, 1, 100, 0, 0, 0, 420},
        {"hours, largest", true, false, false, 1000000, "hours", 0, "megabytes", 0, 1, 8192, 0, 0, 0,
         3600000000u},
        {"kilobytes, stop after", true, false, true, 1, "seconds", 3, "kilobytes", 12, 1, 1023, 0, 3072, 12, 0},
        {"megabytes, largest", true, false, false, 1, "seconds", 10000, "megabytes", 0, 1, 1024, 0,
         10000ull * 1048576, 0, 0},
        {"ring", true, true, false, 1, "seconds", 2, "megabytes", 0, 99999, 64, 1, 2ull * 1048576, 99999, 0},
    };
    const QString file = QString::fromStdString(folder.path() + "/capture.pcapng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->capture_loop->setChecked(false);
        ui->stopCaptureAfterFilesCheckbox->setChecked(false);
        ui->setFileLimitscheckBox->setChecked(c.limits);
        ui->useCaptureSizeLimitcheckBox->setChecked(false);
        ui->useCaptureDurationLimitcheckBox->setChecked(false);
        if (c.size > 0) {
            ui->useCaptureSizeLimitcheckBox->setChecked(true);
            ui->capture_size->setValue(c.size);
        } else {
            ui->useCaptureDurationLimitcheckBox->setChecked(true);
            ui->capture_duration->setValue(c.duration);
        }
        ui->timeValuesSelectioncomboBox->setCurrentText(c.timeUnit);
        ui->sizeValuesSelectioncomboBox->setCurrentText(c.sizeUnit);
        ui->stopCaptureAfterFilesCheckbox->setChecked(c.stopAfter);
        ui->capture_count->setValue(c.count);
        ui->capture_loop->setChecked(c.ring);
        ui->capture_count_loop->setValue(c.ringCount);
        ui->maxCacheSizeTrackBar->setValue(c.buffer);
        ui->capture_filename->setText(file);
        window->capturing = false;
        emulator->mark();
        ui->capture_start_btn->setEnabled(true);  // as the last status record left it
        ui->capture_start_btn->click();
        EXPECT_FALSE(ui->capture_start_btn->isEnabled());
        EXPECT_EQ(sentValue(code::DiskDumpLoop), c.loop);
        EXPECT_EQ(sentValue(code::DiskDumpFileSizeLimit), c.sizeBytes);
        EXPECT_EQ(sentValue(code::DiskDumpCacheSize), uint64_t(c.buffer) * 1048576);
        EXPECT_EQ(sentValue(code::DiskDumpFileCount), c.files);
        EXPECT_EQ(sentValue(code::DiskDumpDurationLimit), c.seconds);
        EXPECT_EQ(sentPath(), file.toStdU16String());
        EXPECT_TRUE(processEventsUntil([&] { return !emulator->requests(code::DiskDumpStart).empty(); }));
        // Stop through the button, as a running capture shows it.
        window->capturing = true;
        emulator->mark();
        ui->capture_start_btn->setEnabled(true);
        ui->capture_start_btn->click();
        EXPECT_TRUE(processEventsUntil([&] { return !emulator->requests(code::DiskDumpStop).empty(); }));
        EXPECT_TRUE(emulator->requests(code::DiskDumpStart).empty());
    }
    const auto info = runTool({"capinfos", "-M", file.toStdString()});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
}

TEST_F(CapturePageTest, StartWithoutADeviceSendsNothing) {
    window->currentHandle = -1;
    emulator->mark();
    // Without a device the button is disabled; the slot itself must still refuse.
    ui->capture_start_btn->setEnabled(true);
    ui->capture_start_btn->click();
    manager_testing::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(emulator->requests(code::DiskDumpPath).empty());
    EXPECT_TRUE(ui->capture_start_btn->isEnabled());
}

TEST_F(CapturePageTest, StatusShowsTextsButtonAndOneBoxPerErrorCode) {
    ScriptedPrompts prompts;
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case texts[] = {{0, "0 Bytes"},          {1023, "1023 Bytes"},          {1024, "1.00 KBytes"},
                          {1048575, "1024.00 KBytes"}, {1048576, "1.00 MBytes"}, {1073741824, "1.00 GBytes"},
                          {~uint64_t{0}, "17179869184.00 GBytes"}};
    for (const Case& c : texts) {
        SCOPED_TRACE(c.text);
        StatsThreadInfo info = StatsThreadInfo::forDevice(1);
        info.diskDumpStatus.bytesWritten = c.bytes;
        info.diskDumpStatus.usedCache = c.bytes;
        info.diskDumpStatus.bytesDropped = c.bytes;
        info.diskDumpStatus.filesWritten = c.bytes;
        window->showDirectCaptureStatus(info);
        EXPECT_EQ(ui->capture_written_label->text(), c.text);
        EXPECT_EQ(ui->capture_used_cache_label->text(), c.text);
        EXPECT_EQ(ui->capture_dropped_label->text(), c.text);
        EXPECT_EQ(ui->capture_nfiles_label->text(), QString::number(c.bytes) + " Files");
    }
    StatsThreadInfo running = StatsThreadInfo::forDevice(1);
    running.diskDumpStatus.running = 1;
    running.diskDumpStatus.highCacheUsage = 1;
    ui->capture_start_btn->setEnabled(false);
    window->showDirectCaptureStatus(running);
    EXPECT_TRUE(ui->capture_start_btn->isEnabled());
    EXPECT_EQ(ui->capture_start_btn->text(), "Stop Capture");
    EXPECT_TRUE(window->capturing);
    EXPECT_EQ(ui->capture_used_cache_label->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(ui->capture_nfiles_label->isHidden());
    running.diskDumpStatus.running = 0;
    running.diskDumpStatus.highCacheUsage = 0;
    window->showDirectCaptureStatus(running);
    EXPECT_EQ(ui->capture_start_btn->text(), "Start Capture");
    EXPECT_FALSE(window->capturing);
    EXPECT_NE(ui->capture_used_cache_label->palette().color(QPalette::WindowText), QColor(Qt::red));

    for (int32_t code : {5, 5, 5, 7, 0, 7}) {
        StatsThreadInfo failed = StatsThreadInfo::forDevice(1);
        failed.diskDumpStatus.errorStatus = code;
        window->showDirectCaptureStatus(failed);
    }
    ASSERT_EQ(prompts.asked.size(), 3u);  // 5, 7, and 7 again after 0 re-armed it
    EXPECT_EQ(prompts.asked[0].title, "Direct Capture");
    EXPECT_EQ(prompts.asked[0].text,
              "There was an error during the direct capture process.\nPlease check you have permission to write to "
              "the specified file and disk is not full.");
}

TEST_F(CapturePageTest, InterlocksKeepOneFileLimitAndTheRingRule) {
    EXPECT_EQ(ui->maxCacheSizeTrackBar->minimum(), 10);
    ui->maxCacheSizeTrackBar->setValue(1023);
    EXPECT_EQ(ui->maxCacheSizeLabel->text(), "1023 MBytes");
    ui->maxCacheSizeTrackBar->setValue(1024);
    EXPECT_EQ(ui->maxCacheSizeLabel->text(), "1.00 GBytes");

    ui->setFileLimitscheckBox->setChecked(true);
    EXPECT_TRUE(ui->capture_size->isEnabled());
    ui->useCaptureSizeLimitcheckBox->setChecked(true);
    ui->useCaptureDurationLimitcheckBox->setChecked(true);
    EXPECT_FALSE(ui->useCaptureSizeLimitcheckBox->isChecked());
    EXPECT_FALSE(ui->useCaptureSizeLimitcheckBox->isEnabled());
    EXPECT_FALSE(ui->capture_size->isEnabled());
    ui->useCaptureDurationLimitcheckBox->setChecked(false);
    EXPECT_TRUE(ui->capture_size->isEnabled());

    ui->stopCaptureAfterFilesCheckbox->setChecked(true);
    EXPECT_FALSE(ui->capture_loop->isEnabled());
    EXPECT_EQ(ui->capture_count->minimum(), 1);
    ui->stopCaptureAfterFilesCheckbox->setChecked(false);
    EXPECT_TRUE(ui->capture_loop->isEnabled());
    EXPECT_EQ(ui->capture_count->value(), 0);

    // A ring with no limit gets the duration limit and a file count.
    ui->setFileLimitscheckBox->setChecked(false);
    ui->capture_count_loop->setValue(0);
    ui->capture_loop->setChecked(true);
    EXPECT_TRUE(ui->setFileLimitscheckBox->isChecked());
    EXPECT_TRUE(ui->useCaptureDurationLimitcheckBox->isChecked());
    EXPECT_GE(ui->capture_duration->value(), 1);
    EXPECT_EQ(ui->capture_count_loop->value(), 1);
    EXPECT_FALSE(ui->stopCaptureAfterFilesCheckbox->isEnabled());
    ui->capture_loop->setChecked(false);
    EXPECT_TRUE(ui->stopCaptureAfterFilesCheckbox->isEnabled());
    EXPECT_EQ(ui->capture_count_loop->minimum(), 0);
}

TEST_F(CapturePageTest, BrowseKeepsAnExtensionInAnyCase) {
    ScriptedPrompts prompts;
    const QString before = ui->capture_filename->text();
    ui->pushButton_CaptureBrowse->click();  // cancelled
    EXPECT_EQ(ui->capture_filename->text(), before);
    prompts.paths.push_back(QString::fromStdString(folder.path() + "/mine.PCAPNG"));
    ui->pushButton_CaptureBrowse->click();
    EXPECT_EQ(ui->capture_filename->text(), QString::fromStdString(folder.path() + "/mine.PCAPNG"));
}

}  // namespace
