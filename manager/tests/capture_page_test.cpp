// The capture page against a private emulator: what a Start sends to the
// device, what a status record shows, and the interlocks of the limits.

#include "capture_tools.h"
#include "device/statsthread.h"
#include "emulator_process.h"
#include "manager_rig.h"
#include "request_codes.h"
#include "temp_folder.h"
#include "ui_mainwindow.h"
#include "utils/device_types.h"
#include "widgets/devicecombobox.h"
#include "window/capture_texts.h"
#include "window/mainwindow.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using manager_testing::processEventsUntil;
using manager_testing::ScriptedPrompts;
using nerivo::testing::EmulatorProcess;
using nerivo::testing::runTool;
using namespace nerivo::detail;

namespace {

// Runs a MainWindow against an emulator of its own. The tests set widgets and window state
// directly, click the buttons, and then look either at the requests the emulator received or at
// what the page shows. The statistics timer stays off unless a test starts it, so status records
// do not change the page in between.
class CapturePageTest : public ::testing::Test {
protected:
    // The emulator has to run before the window is made, because the window looks for its devices.
    // Every test begins with devices 1 and 2 listed and device 1 selected.
    void SetUp() override {
        emulator = std::make_unique<EmulatorProcess>(emulatorArguments());
        window = std::make_unique<MainWindow>();
        ui = window->form();
        // Status records would press the button's state back meanwhile.
        window->statisticsTimer()->stop();
        // A start before the device is listed would go to no device.
        ASSERT_TRUE(processEventsUntil([&] { return listed(1) && listed(2); }));
        select(1);
    }

    virtual std::vector<std::string> emulatorArguments() const { return {}; }

    // Gives a copy of the selector's entry, or nothing if the handle is not there. That lets it
    // serve both as a condition to wait for and as a lookup.
    std::optional<NerivoDevice> listed(int64_t handle) const {
        for (int index = 0; index < window->deviceSelector->count(); ++index) {
            if (window->deviceSelector->deviceAt(index).handle == handle) {
                return window->deviceSelector->deviceAt(index);
            }
        }
        return std::nullopt;
    }

    // Sets the window's current device directly instead of going through the selector. Handle and
    // type belong together and have to change together. A failed ASSERT leaves only this helper,
    // not the calling test.
    void select(int64_t handle) {
        const std::optional<NerivoDevice> device = listed(handle);
        ASSERT_TRUE(device.has_value());
        window->currentHandle = handle;
        window->currentDeviceType = device->type;
    }

    // The device's own report of its disk dump.
    NerivoAPIDiskDumpStatus deviceStatus(int64_t handle) const {
        NerivoAPIDiskDumpStatus status{};
        EXPECT_EQ(NerivoAPIDiskDumpGetStatus(static_cast<uint32_t>(handle), &status), 0);
        return status;
    }

    // The payload of the one request of this code since the last mark, as a
    // little-endian number.
    uint64_t sentValue(uint32_t code) {
        // Filled by the last poll of the wait below, so the value is read from the same answer
        // that ended the wait.
        nlohmann::json entries;
        EXPECT_TRUE(processEventsUntil([&] {
            entries = emulator->requests(code);
            return !entries.empty();
        })) << std::hex << code;
        // The failed expectation does not end the function, and there is no last entry to read.
        // All bits set is a result that none of the expected values equals.
        if (entries.empty()) return ~uint64_t{0};
        std::vector<uint8_t> input = nerivo::testing::unhex(entries.back()["input"].get<std::string>());
        uint64_t value = 0;
        // The lowest byte comes first: the bytes a4 01 give 164 + 1 * 256 = 420. Bytes after the
        // eighth are left out, as shifting a 64-bit number by 64 or more is undefined.
        for (size_t i = 0; i < input.size() && i < 8; ++i) value |= uint64_t{input[i]} << (8 * i);
        return value;
    }

    // Turns the path payload of the latest such request back into text, for comparison with the
    // file name from the page.
    std::u16string sentPath() {
        EXPECT_TRUE(processEventsUntil([&] { return !emulator->requests(code::DiskDumpPath).empty(); }));
        std::vector<uint8_t> input =
            nerivo::testing::unhex(emulator->requests(code::DiskDumpPath).back()["input"].get<std::string>());
        std::u16string text;
        // Two bytes make one UTF-16 unit, low byte first: 2f 00 is a slash. A single byte left at
        // the end is ignored.
        for (size_t i = 0; i + 1 < input.size(); i += 2) text += static_cast<char16_t>(input[i] | input[i + 1] << 8);
        // Drops one closing zero, so the comparison holds whether or not the payload is
        // terminated.
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        return text;
    }

    // Declared before the window and therefore destroyed after it, so the window never outlives
    // the emulator it talks to.
    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window and valid only as long as that exists.
    Ui_MainWindow* ui = nullptr;
    TempFolder folder;
};

// Several products exceed 32 bits and must arrive whole: 10000 megabytes are 10485760000 bytes and
// a buffer of 8192 megabytes is 8589934592 bytes. The 3600000000 seconds of a million hours no
// longer fit a signed 32-bit number.
TEST_F(CapturePageTest, StartSendsThePageSettingsUnwrapped) {
    // The fields up to buffer are what is set on the page, the last four are what the device must
    // receive. A size above 0 selects the size limit, otherwise the duration limit is taken.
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
    // The file count sent depends on the kind of capture: the ring sends its own 99999, stop-after
    // sends 12, the rest send 0. In the kilobytes row, 3 * 1024 gives 3072 bytes, and the duration
    // of 1 set in the table must arrive as 0 because the size limit is in use.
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
        // The page is reused from row to row. The ring and stop-after boxes are cleared first,
        // because they lock other widgets and raise minimums that would distort the settings
        // below.
        ui->capture_loop->setChecked(false);
        ui->stopCaptureAfterFilesCheckbox->setChecked(false);
        ui->setFileLimitscheckBox->setChecked(c.limits);
        ui->useCaptureSizeLimitcheckBox->setChecked(false);
        ui->useCaptureDurationLimitcheckBox->setChecked(false);
        // Just one of the two limits is checked, since checking one takes the other away. In the
        // first row the duration limit is checked with the limits as a whole off, and still has to
        // be sent as 0.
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
        // Set after the stop-after box, whose change can alter both the value and the minimum of
        // this field. The ring's count follows its own box for the same reason.
        ui->capture_count->setValue(c.count);
        ui->capture_loop->setChecked(c.ring);
        ui->capture_count_loop->setValue(c.ringCount);
        ui->maxCacheSizeTrackBar->setValue(c.buffer);
        ui->capture_filename->setText(file);
        // Decides what the click means: false makes it a start, true a stop.
        window->capturing = false;
        // The request checks look only at what came after the mark, so one row cannot be satisfied
        // by the previous row's requests.
        emulator->mark();
        ui->capture_start_btn->setEnabled(true);  // as the last status record left it
        ui->capture_start_btn->click();
        // A click locks the button until a status record releases it. The timer is stopped, so it
        // stays locked here.
        EXPECT_FALSE(ui->capture_start_btn->isEnabled());
        EXPECT_EQ(sentValue(code::DiskDumpLoop), c.loop);
        EXPECT_EQ(sentValue(code::DiskDumpFileSizeLimit), c.sizeBytes);
        // The slider counts in megabytes and the device gets bytes: 10 becomes 10485760.
        EXPECT_EQ(sentValue(code::DiskDumpCacheSize), uint64_t(c.buffer) * 1048576);
        EXPECT_EQ(sentValue(code::DiskDumpFileCount), c.files);
        EXPECT_EQ(sentValue(code::DiskDumpDurationLimit), c.seconds);
        EXPECT_EQ(sentPath(), file.toStdU16String());
        EXPECT_TRUE(processEventsUntil([&] { return !emulator->requests(code::DiskDumpStart).empty(); }));
        // Stop through the button, as a running capture shows it.
        window->capturing = true;
        // A fresh mark, without which the start just sent would spoil the check that the second
        // click sends no start.
        emulator->mark();
        ui->capture_start_btn->setEnabled(true);
        ui->capture_start_btn->click();
        EXPECT_TRUE(processEventsUntil([&] { return !emulator->requests(code::DiskDumpStop).empty(); }));
        EXPECT_TRUE(emulator->requests(code::DiskDumpStart).empty());
    }
    // capinfos leaves with status 0 only if it could read the file. Every row wrote to the same
    // path, so this looks at what remained after the last.
    const auto info = runTool({"capinfos", "-M", file.toStdString()});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
}

TEST_F(CapturePageTest, StartWithoutADeviceSendsNothing) {
    // A handle of -1 stands for no device.
    window->currentHandle = -1;
    emulator->mark();
    // Without a device the button is disabled; the slot itself must still refuse.
    ui->capture_start_btn->setEnabled(true);
    ui->capture_start_btn->click();
    // Absence cannot be waited for, so the loop gets a fixed time in which a wrong request would
    // turn up.
    manager_testing::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(emulator->requests(code::DiskDumpPath).empty());
    // A start that goes through locks the button. It must stay usable when the click did nothing.
    EXPECT_TRUE(ui->capture_start_btn->isEnabled());
}

// Records are built by hand and given straight to the window, with no device involved, so that
// limits and error codes can be chosen freely.
TEST_F(CapturePageTest, StatusShowsTextsButtonAndOneBoxPerErrorCode) {
    ScriptedPrompts prompts;
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // The unit is picked before rounding: 1048575 is still below a megabyte, so it is divided by
    // 1024 and its 1023.999 rounds up to 1024.00 KBytes. Gigabytes are the largest unit, so the
    // highest 64-bit value shows as 2 to the power of 34 of them.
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
        // The file count is a plain number with no units, even for the highest value.
        EXPECT_EQ(ui->capture_nfiles_label->text(), QString::number(c.bytes) + " Files");
    }
    StatsThreadInfo running = StatsThreadInfo::forDevice(1);
    running.diskDumpStatus.running = 1;
    running.diskDumpStatus.highCacheUsage = 1;
    // Locked as after a click, to show that the next record releases it.
    ui->capture_start_btn->setEnabled(false);
    window->showDirectCaptureStatus(running);
    EXPECT_TRUE(ui->capture_start_btn->isEnabled());
    EXPECT_EQ(ui->capture_start_btn->text(), "Stop Capture");
    EXPECT_TRUE(window->capturing);
    EXPECT_EQ(ui->capture_used_cache_label->palette().color(QPalette::WindowText), QColor(Qt::red));
    // isHidden asks about the label itself, so the answer does not depend on the window being on
    // the screen.
    EXPECT_TRUE(ui->capture_nfiles_label->isHidden());
    running.diskDumpStatus.running = 0;
    running.diskDumpStatus.highCacheUsage = 0;
    window->showDirectCaptureStatus(running);
    EXPECT_EQ(ui->capture_start_btn->text(), "Start Capture");
    EXPECT_FALSE(window->capturing);
    EXPECT_NE(ui->capture_used_cache_label->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Each record is made anew, so the last code can only be remembered by the window. The
    // repeated 5 stays silent, the change to 7 speaks without a 0 in between, and the 0 makes the
    // window forget.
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
    // The last value shown in megabytes. One step further, 1024 / 1024 becomes 1.00 GBytes.
    ui->maxCacheSizeTrackBar->setValue(1023);
    EXPECT_EQ(ui->maxCacheSizeLabel->text(), "1023 MBytes");
    ui->maxCacheSizeTrackBar->setValue(1024);
    EXPECT_EQ(ui->maxCacheSizeLabel->text(), "1.00 GBytes");

    // Each step acts on the page as the user would, then states what must
    // hold; the steps run in order on one page.
    enum Property { Enabled, Checked, Value, Minimum };
    // One expected fact: widget is the object name by which it is looked up, and value is 0 or 1
    // for Enabled and Checked, otherwise the number in the spin box.
    struct Holds {
        const char* widget;
        Property property;
        int value;
    };
    // The actions capture the test's ui by reference, so the list must be run inside this test.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<Holds> holds;
    };
    // Each step starts from what the one before left behind, so inserting, removing or moving a
    // step changes the ground for those after it.
    const std::vector<Step> steps = {
        {"limits on", [&] { ui->setFileLimitscheckBox->setChecked(true); },
         {{"useCaptureDurationLimitcheckBox", Enabled, 1}, {"useCaptureSizeLimitcheckBox", Enabled, 1},
          {"capture_duration", Enabled, 1}, {"capture_size", Enabled, 1}, {"timeValuesSelectioncomboBox", Enabled, 1},
          {"sizeValuesSelectioncomboBox", Enabled, 1}, {"stopCaptureAfterFilesCheckbox", Enabled, 1},
          {"capture_count", Enabled, 1}}},
        {"size limit", [&] { ui->useCaptureSizeLimitcheckBox->setChecked(true); },
         {{"useCaptureDurationLimitcheckBox", Enabled, 0}, {"capture_duration", Enabled, 0},
          {"timeValuesSelectioncomboBox", Enabled, 0}}},
        {"size limit off", [&] { ui->useCaptureSizeLimitcheckBox->setChecked(false); },
         {{"useCaptureDurationLimitcheckBox", Enabled, 1}, {"capture_duration", Enabled, 1}}},
        {"size, then duration limit",
         [&] {
             // The limit checked last wins: the size box is cleared and locked although it was
             // checked first.
             ui->useCaptureSizeLimitcheckBox->setChecked(true);
             ui->useCaptureDurationLimitcheckBox->setChecked(true);
         },
         {{"useCaptureSizeLimitcheckBox", Checked, 0}, {"useCaptureSizeLimitcheckBox", Enabled, 0},
          {"capture_size", Enabled, 0}, {"sizeValuesSelectioncomboBox", Enabled, 0}}},
        {"duration limit off", [&] { ui->useCaptureDurationLimitcheckBox->setChecked(false); },
         {{"capture_size", Enabled, 1}, {"useCaptureSizeLimitcheckBox", Enabled, 1}}},
        {"stop after", [&] { ui->stopCaptureAfterFilesCheckbox->setChecked(true); },
         {{"capture_loop", Enabled, 0}, {"capture_count_loop", Enabled, 0}, {"capture_count", Minimum, 1},
          {"capture_count", Enabled, 1}}},
        {"stop after off",
         [&] {
             // A value other than 0 is set first, so that the 0 expected afterwards shows a reset
             // and not an untouched field.
             ui->capture_count->setValue(12);
             ui->stopCaptureAfterFilesCheckbox->setChecked(false);
         },
         {{"capture_loop", Enabled, 1}, {"capture_count_loop", Enabled, 1}, {"capture_count", Minimum, 0},
          {"capture_count", Value, 0}, {"capture_count", Enabled, 0}}},
        {"limits off",
         [&] {
             ui->setFileLimitscheckBox->setChecked(false);
             // Puts the ring's count at 0, so that the next step can show the ring raising it to
             // its minimum of 1.
             ui->capture_count_loop->setValue(0);
         },
         {{"useCaptureDurationLimitcheckBox", Enabled, 0}, {"useCaptureSizeLimitcheckBox", Enabled, 0},
          {"capture_duration", Enabled, 0}, {"capture_size", Enabled, 0}, {"timeValuesSelectioncomboBox", Enabled, 0},
          {"sizeValuesSelectioncomboBox", Enabled, 0}, {"stopCaptureAfterFilesCheckbox", Enabled, 0},
          {"capture_count", Enabled, 0}, {"capture_count", Value, 0}}},
        // A ring always has a file count and one file limit.
        {"ring without a limit", [&] { ui->capture_loop->setChecked(true); },
         {{"setFileLimitscheckBox", Checked, 1}, {"useCaptureDurationLimitcheckBox", Checked, 1},
          {"capture_duration", Value, 1}, {"capture_duration", Minimum, 1}, {"capture_count_loop", Value, 1},
          {"capture_count_loop", Minimum, 1}, {"stopCaptureAfterFilesCheckbox", Enabled, 0},
          {"capture_count", Enabled, 0}, {"useCaptureSizeLimitcheckBox", Enabled, 0}}},
        {"ring off", [&] { ui->capture_loop->setChecked(false); },
         {{"stopCaptureAfterFilesCheckbox", Enabled, 1}, {"capture_count", Enabled, 1},
          {"capture_count_loop", Minimum, 0}, {"setFileLimitscheckBox", Checked, 1}}},
        {"ring with the size limit",
         [&] {
             // The duration limit is still checked since the ring without a limit forced it on. It
             // has to go before the size limit can take its place.
             ui->useCaptureDurationLimitcheckBox->setChecked(false);
             ui->useCaptureSizeLimitcheckBox->setChecked(true);
             // The ring only lifts a count below its minimum. A 7 must come through unchanged.
             ui->capture_count_loop->setValue(7);
             ui->capture_loop->setChecked(true);
         },
         {{"useCaptureSizeLimitcheckBox", Checked, 1}, {"useCaptureDurationLimitcheckBox", Checked, 0},
          {"capture_size", Value, 1}, {"capture_count_loop", Value, 7}, {"stopCaptureAfterFilesCheckbox", Enabled, 0}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        for (const Holds& holds : step.holds) {
            auto* widget = window->findChild<QWidget*>(holds.widget);
            // Catches a widget name that does not exist in the form before it is used.
            ASSERT_NE(widget, nullptr) << holds.widget;
            int actual = -1;
            switch (holds.property) {
            case Enabled: actual = widget->isEnabled() ? 1 : 0; break;
            // The casts are not checked: Checked may be used only for buttons, Value and Minimum
            // only for spin boxes, otherwise the cast gives null.
            case Checked: actual = qobject_cast<QAbstractButton*>(widget)->isChecked() ? 1 : 0; break;
            case Value: actual = qobject_cast<QSpinBox*>(widget)->value(); break;
            case Minimum: actual = qobject_cast<QSpinBox*>(widget)->minimum(); break;
            }
            EXPECT_EQ(actual, holds.value) << holds.widget << " property " << holds.property;
        }
    }
}

TEST_F(CapturePageTest, BrowseKeepsAnExtensionInAnyCaseAndRefusesAnUnwritableFolder) {
    // Answers the dialogs from a queue of paths. With the queue empty, the save dialog counts as
    // cancelled and is still recorded.
    ScriptedPrompts prompts;
    const QString before = ui->capture_filename->text();
    ui->pushButton_CaptureBrowse->click();  // cancelled
    EXPECT_EQ(ui->capture_filename->text(), before);
    EXPECT_TRUE(prompts.asked.size() == 1 && prompts.asked[0].kind == "save");

    // Not writable even for the superuser.
    prompts.paths.push_back(QStringLiteral("/proc/self/capture.pcapng"));
    ui->pushButton_CaptureBrowse->click();
    EXPECT_EQ(ui->capture_filename->text(), before);
    // One entry from the cancelled dialog, then the second dialog and the message that refuses its
    // folder.
    ASSERT_EQ(prompts.asked.size(), 3u);
    EXPECT_EQ(prompts.asked[2].kind, "message");
    EXPECT_EQ(prompts.asked[2].title, "");
    EXPECT_EQ(prompts.asked[2].text, "You must have write permission to the output directory");

    // The extension is recognised in capitals and kept as typed, with no second one added. The
    // name after it has none and gets .pcapng.
    prompts.paths.push_back(QString::fromStdString(folder.path() + "/mine.PCAPNG"));
    ui->pushButton_CaptureBrowse->click();
    EXPECT_EQ(ui->capture_filename->text(), QString::fromStdString(folder.path() + "/mine.PCAPNG"));
    prompts.paths.push_back(QString::fromStdString(folder.path() + "/other"));
    ui->pushButton_CaptureBrowse->click();
    EXPECT_EQ(ui->capture_filename->text(), QString::fromStdString(folder.path() + "/other.pcapng"));
}

// The picture a light label shows.
QImage lightOf(QTableWidget* table, int row) {
    // The light is a widget placed in the fourth column, not a table item. A cell without a label
    // gives a null image instead of a crash.
    auto* label = qobject_cast<QLabel*>(table->cellWidget(row, 3));
    if (label == nullptr) return QImage();
    return label->pixmap(Qt::ReturnByValue).toImage();
}

// Loaded through a pixmap as the label's own picture is, so that both images are compared after
// the same conversion.
QImage picture(const char* path) { return QPixmap(QString::fromLatin1(path)).toImage(); }

// Finds a row by the address in the third column and passes over rows without that cell. The
// result is -1 when there is none, which callers have to rule out before using it as a row.
int rowOf(QTableWidget* table, const QString& mac) {
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 2) != nullptr && table->item(row, 2)->text() == mac) return row;
    }
    return -1;
}

TEST_F(CapturePageTest, RealStatusTurnsTheButtonAndTheLightsAndAFailingReadShowsTheWarning) {
    QTableWidget* table = ui->tableDevicesCapturingStatus;
    const QString mac1 = listed(1)->mac;
    const QString mac2 = listed(2)->mac;
    ASSERT_GE(rowOf(table, mac1), 0);
    ASSERT_GE(rowOf(table, mac2), 0);
    EXPECT_EQ(lightOf(table, rowOf(table, mac1)), picture(":/images/stop_hand.png"));

    ui->capture_filename->setText(QString::fromStdString(folder.path() + "/live.pcapng"));
    ui->capture_start_btn->setEnabled(true);  // as the last status record left it
    ui->capture_start_btn->click();
    // Asks the device itself and not the page, which cannot know of the start yet with its timer
    // stopped.
    ASSERT_TRUE(processEventsUntil([&] { return deviceStatus(1).running != 0; }));
    // One status read through the worker, as the statistics tick asks it.
    window->statisticsTimer()->start(50);
    // capturing is set from a status record, not by the click, so this wait shows that a record
    // made its way through the worker to the page.
    ASSERT_TRUE(processEventsUntil([&] { return window->capturing; }));
    window->statisticsTimer()->stop();
    EXPECT_EQ(ui->capture_start_btn->text(), "Stop Capture");
    EXPECT_TRUE(ui->capture_start_btn->isEnabled());
    EXPECT_EQ(lightOf(table, rowOf(table, mac1)), picture(":/images/shark.png"));
    EXPECT_EQ(lightOf(table, rowOf(table, mac2)), picture(":/images/stop_hand.png"));

    // The fault concerns the status request of device 2 alone, so the row of device 1 has to keep
    // its picture.
    emulator->control({{"cmd", "fault"}, {"id", 2}, {"code", code::DiskDumpStatus}, {"count", -1}});
    // Called directly, and the lights are compared on the next lines without waiting, so the slot
    // has to read the devices before it returns.
    window->slot_refresh_devices_capturing_table();
    EXPECT_EQ(lightOf(table, rowOf(table, mac2)), picture(":/images/warning_shield.png"));
    EXPECT_EQ(lightOf(table, rowOf(table, mac1)), picture(":/images/shark.png"));

    ui->capture_start_btn->click();  // capturing: a stop
    ASSERT_TRUE(processEventsUntil([&] { return deviceStatus(1).running == 0; }));
    // The file is waited for as well, since the device no longer running does not by itself say
    // that the file is in place.
    EXPECT_TRUE(processEventsUntil([&] { return std::filesystem::exists(folder.path() + "/live.pcapng"); }));
    const auto info = runTool({"capinfos", "-M", folder.path() + "/live.pcapng"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
}

TEST_F(CapturePageTest, ARefusedStartShowsItsBoxOnceAcrossStatusRecords) {
    ScriptedPrompts prompts;
    int records = 0;
    // With the window as context the function runs in the window's thread, the same one that runs
    // this test, so the counter needs no lock.
    QObject::connect(window->deviceWorker(), &StatsThread::signal_status, window.get(),
                     [&](StatsThreadInfo info) { records += info.handle == 1 ? 1 : 0; });
    // The folder named missing is never created, so the device cannot open the file and reports an
    // error in its status.
    ui->capture_filename->setText(QString::fromStdString(folder.path() + "/missing/capture.pcapng"));
    ui->capture_start_btn->setEnabled(true);
    ui->capture_start_btn->click();
    window->statisticsTimer()->start(20);
    ASSERT_TRUE(processEventsUntil([&] { return !prompts.asked.empty(); }));
    const int seen = records;
    // The error stays in the device's status, so three more records of device 1 must pass without
    // a second box before the count below means something.
    ASSERT_TRUE(processEventsUntil([&] { return records >= seen + 3; }));
    window->statisticsTimer()->stop();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Direct Capture");
    // The code stays remembered, which is what keeps the following records silent.
    EXPECT_NE(window->lastCaptureError, 0u);
    EXPECT_FALSE(window->capturing);
    EXPECT_EQ(ui->capture_start_btn->text(), "Start Capture");
}

// Three devices: the defaults 1 and 2 and a third whose address ends as the
// first one's does, so that only the two can collide.
class MultipleCaptureTest : public CapturePageTest {
protected:
    void SetUp() override {
        CapturePageTest::SetUp();
        // A failed ASSERT in the base class returns only from the base class's SetUp, so without
        // this check the rest would run without a usable window.
        if (HasFatalFailure()) return;
        // This address ends in 00:02 as that of device 2 does, so both would write to
        // capture_0002.pcapng. Device 4 ends in 00:04 and gets a file name of its own.
        emulator->control({{"cmd", "add"}, {"id", 3}, {"mac", "00:1b:4e:77:00:02"}});
        emulator->control({{"cmd", "add"}, {"id", 4}, {"mac", "00:1b:4e:77:00:04"}});
        ASSERT_TRUE(processEventsUntil([&] { return listed(3) && listed(4); }));
        table = ui->tableDevicesCapturingStatus;
        // The extension is in capitals to show that it is still recognised and replaced when the
        // file names are made.
        ui->capture_filename->setText(QString::fromStdString(folder.path() + "/capture.PCAPNG"));
    }

    // Depends on selectRow adding to the selection, which is why the old one is cleared first.
    // Every handle must be listed and have its row, as neither lookup is checked.
    void selectRows(const std::vector<int64_t>& handles) {
        table->clearSelection();
        for (int64_t handle : handles) table->selectRow(rowOf(table, listed(handle)->mac));
    }

    QTableWidget* table = nullptr;
};

TEST_F(MultipleCaptureTest, RowsShowEveryDeviceAndAFifthSelectionIsRefused) {
    ASSERT_EQ(table->rowCount(), 4);
    for (int64_t handle : {1, 2, 3, 4}) {
        const NerivoDevice device = *listed(handle);
        const int row = rowOf(table, device.mac);
        ASSERT_GE(row, 0) << handle;
        EXPECT_EQ(table->item(row, 0)->text(), device.alias);
        EXPECT_EQ(table->item(row, 1)->text(), QString::fromLatin1(deviceTypeModelName(device.type)));
        EXPECT_EQ(table->item(row, 2)->textAlignment(), Qt::AlignCenter);
        EXPECT_EQ(lightOf(table, row), picture(":/images/stop_hand.png"));
    }
    // With no row selected there is nothing to start. Four rows are the most that may be selected,
    // and with them both buttons work.
    EXPECT_FALSE(ui->buttonMultipleCaptureStart->isEnabled());
    selectRows({1, 2, 3, 4});
    EXPECT_TRUE(ui->buttonMultipleCaptureStart->isEnabled());
    EXPECT_TRUE(ui->buttonMultipleCaptureStop->isEnabled());

    emulator->control({{"cmd", "add"}, {"id", 5}});
    // Waits for the selector and for the table, because the selection below needs the device in
    // both.
    ASSERT_TRUE(processEventsUntil([&] { return listed(5).has_value() && table->rowCount() == 5; }));
    ScriptedPrompts prompts;
    selectRows({1, 2, 3, 4, 5});
    // The fifth row does not just fail to join: the whole selection is dropped, and both buttons
    // lock with it.
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(ui->buttonMultipleCaptureStart->isEnabled());
    EXPECT_FALSE(ui->buttonMultipleCaptureStop->isEnabled());
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().text, "Maximum devices allowed at the same time: 4");
    EXPECT_EQ(prompts.asked.back().title, "");
}

TEST_F(MultipleCaptureTest, StartWritesOneFileEachAndStopEndsThem) {
    ScriptedPrompts prompts;
    selectRows({2, 4});
    ui->buttonMultipleCaptureStart->click();
    for (int64_t handle : {2, 4}) {
        ASSERT_TRUE(processEventsUntil([&] { return deviceStatus(handle).running != 0; })) << handle;
    }
    // Device 1 was not selected and must not have been started along with the others.
    EXPECT_EQ(deviceStatus(1).running, 0);
    EXPECT_TRUE(prompts.asked.empty());
    // The values were saved before the start.
    ui->buttonMultipleCaptureStop->click();
    for (int64_t handle : {2, 4}) {
        ASSERT_TRUE(processEventsUntil([&] { return deviceStatus(handle).running == 0; })) << handle;
    }
    // The names are the base name without its extension, the last two bytes of the address, and a
    // lower-case .pcapng: capture.PCAPNG becomes capture_0002.pcapng for device 2.
    for (const char* name : {"capture_0002.pcapng", "capture_0004.pcapng"}) {
        const std::string path = folder.path() + "/" + name;
        ASSERT_TRUE(processEventsUntil([&] { return std::filesystem::exists(path); })) << name;
        const auto info = runTool({"capinfos", "-M", path});
        EXPECT_EQ(info.exitStatus, 0) << name << info.err;
    }
    // The name on the page is only the pattern, and no file may appear under it.
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/capture.PCAPNG"));
}

// The steps share one window and one emulator: captures begun early on still matter later, and
// each step empties the recorded boxes so that it can expect a single one.
TEST_F(MultipleCaptureTest, ACollisionIsRefusedAndBusyOrUnknownDevicesAreNamed) {
    ScriptedPrompts prompts;
    emulator->mark();
    // Devices 2 and 3 would share a file. One box names both addresses, and neither may be
    // started.
    selectRows({2, 3});
    ui->buttonMultipleCaptureStart->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked[0].text.contains(listed(2)->mac)) << prompts.asked[0].text.toStdString();
    EXPECT_TRUE(prompts.asked[0].text.contains(listed(3)->mac)) << prompts.asked[0].text.toStdString();
    manager_testing::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(emulator->requests(code::DiskDumpStart).empty());

    // A device already capturing is busy; the other one still starts.
    prompts.asked.clear();
    selectRows({1, 4});
    ui->buttonMultipleCaptureStart->click();
    ASSERT_TRUE(processEventsUntil([&] { return deviceStatus(1).running != 0 && deviceStatus(4).running != 0; }));
    selectRows({1});
    ui->buttonMultipleCaptureStart->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Device Already Capturing");
    EXPECT_EQ(prompts.asked[0].text, QString("Nerivo '%1' is busy").arg(listed(1)->mac));

    // A row whose device is gone from the selector.
    prompts.asked.clear();
    const QString ghost = QStringLiteral("00:1b:4e:66:00:09");
    // Taken while the cell still shows the address of device 4, because the lookup goes by that
    // text.
    QTableWidgetItem* cell = table->item(rowOf(table, listed(4)->mac), 2);
    cell->setText(ghost);
    selectRows({2});
    // Selected by its row number: the changed address belongs to no listed device, so selectRows
    // could not find it.
    table->selectRow(cell->row());
    ui->buttonMultipleCaptureStop->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Device not found: " + ghost);
    // Put back, or the later lookups of device 4 would find no row.
    cell->setText(listed(4)->mac);

    // A device whose status cannot be read cannot be used.
    prompts.asked.clear();
    emulator->control({{"cmd", "fault"}, {"id", 2}, {"code", code::DiskDumpStatus}, {"count", -1}});
    selectRows({2});
    ui->buttonMultipleCaptureStart->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Unable to use device: " + listed(2)->mac);

    // A row without its MAC cell ends the command; a negative one does nothing.
    prompts.asked.clear();
    // The row number has to be taken before the cell is, because rowOf passes over a row whose
    // address cell is missing.
    const int row1 = rowOf(table, listed(1)->mac);
    selectRows({1, 4});
    // takeItem hands the cell over to the caller. The smart pointer frees it if an ASSERT ends the
    // test before it is put back.
    std::unique_ptr<QTableWidgetItem> taken(table->takeItem(row1, 2));
    window->slot_startstop_multiple_capture(-1);
    EXPECT_TRUE(prompts.asked.empty());
    ui->buttonMultipleCaptureStop->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Empty cell at row : " + QString::number(row1));
    // The table becomes the owner again, so the smart pointer must let go or the cell would be
    // freed twice.
    table->setItem(row1, 2, taken.release());

    // With the cells complete again, the captures of devices 1 and 4 begun above are ended
    // together.
    selectRows({1, 4});
    ui->buttonMultipleCaptureStop->click();
    EXPECT_TRUE(processEventsUntil([&] { return deviceStatus(1).running == 0 && deviceStatus(4).running == 0; }));
}

TEST(DeviceCaptureFile, FinalExtensionInAnyCaseGivesWayToTheAddressBytes) {
    struct Case {
        const char* file;
        const char* expected;
    };
    // Only a .pcapng at the very end gives way. The one in a folder name stays, as does the first
    // of two in a row, and .pcap is not the same extension, so it is kept and the suffix follows
    // it. The address ending in 44:55 supplies _4455.
    const Case cases[] = {
        {"C:\\cap\\capture.pcapng", "C:\\cap\\capture_4455.pcapng"},
        {"/tmp/capture.PCAPNG", "/tmp/capture_4455.pcapng"},
        {"/tmp/capture", "/tmp/capture_4455.pcapng"},
        {"/tmp/x.pcapng/capture.pcap", "/tmp/x.pcapng/capture.pcap_4455.pcapng"},
        {"/tmp/a.pcapng.pcapng", "/tmp/a.pcapng_4455.pcapng"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deviceCaptureFile(c.file, "00:11:22:33:44:55"), c.expected) << c.file;
    }
}

}  // namespace
