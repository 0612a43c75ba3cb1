// The capture values in the settings store: what a window shows from INI
// files the test writes, and what it saves for the next window.

#include "emulator_process.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "utils/physical_memory.h"
#include "window/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using nerivo::testing::EmulatorProcess;

namespace {

// The layout is the one QSettings uses on Unix: organization folder, then application name with
// .conf, under XDG_CONFIG_HOME. The tests need that variable set, because an unset one reads as an
// empty string and the path becomes /ambrel/AmbrelManager.conf at the root.
QString storePath() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/ambrel/AmbrelManager.conf"; }

// Replaces the whole store with the given INI text. An empty string still leaves a file behind,
// one of zero length. The text is flushed when the QFile closes on return, so a window built
// afterwards can read it.
void writeStore(const char* text) {
    // QFile creates a missing file but not missing folders, so the folder has to exist before
    // open().
    QDir().mkpath(QFileInfo(storePath()).path());
    QFile file(storePath());
    // A failed ASSERT returns from this helper only. The calling test records the failure but goes
    // on to its next statement.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

class CaptureSettingsTest : public ::testing::Test {
protected:
    // Runs before each test body, so the variable is in place before any MainWindow is built. The
    // last argument overwrites an inherited value, and the setting then stays for the rest of the
    // process.
    void SetUp() override {
        ::setenv("NERIVO_CONTROL_DEVICE", QDir::temp().filePath("absent.sock").toLocal8Bit().constData(), 1);
    }
};

// Filled by position, both in shownBy() and in the rows of the case table, so a field that is
// added or moved has to change in all three places. The numbers at the end of a row such as 20, 4,
// 0, 30 are size 20, count 4, loop count 0 and duration 30.
struct Shown {
    bool limits, duration, size, loop;
    bool durationEnabled, sizeEnabled, stopAfterEnabled, countEnabled;
    int sizeValue, count, countLoop, durationValue;
};

Shown shownBy(const Ui_MainWindow* ui) {
    return {ui->setFileLimitscheckBox->isChecked(),
            ui->useCaptureDurationLimitcheckBox->isChecked(),
            ui->useCaptureSizeLimitcheckBox->isChecked(),
            ui->capture_loop->isChecked(),
            ui->useCaptureDurationLimitcheckBox->isEnabled(),
            ui->useCaptureSizeLimitcheckBox->isEnabled(),
            ui->stopCaptureAfterFilesCheckbox->isEnabled(),
            ui->capture_count->isEnabled(),
            ui->capture_size->value(),
            ui->capture_count->value(),
            ui->capture_count_loop->value(),
            ui->capture_duration->value()};
}

// Each row writes a store, builds a new window on it and compares the widgets with the row.
TEST_F(CaptureSettingsTest, WindowShowsWhatTheStoreHolds) {
    const QString home = QDir::homePath();
    const QString captures = home + "/Documents/Ambrel/captures";
    const QString analyzed = home + "/Documents/Ambrel/analyzed_captures";
    struct StoreCase {
        const char* name;
        const char* ini;
        QString capturesShown;
        QString analyzedShown;
        Shown shown;
        int buffer;  // -1: the slider's start value
        // The default lets rows leave this out. Where it is false, the durationEnabled and
        // sizeEnabled entries of the row are not compared, so their values there carry no meaning.
        bool limitWidgetsDecided = true;  // false: the limits box's own slot decides
    };
    // Backslashes are escaped twice, once for C++ and once for the INI format: four in the source
    // are two in the file and one in the value read, so D:\\\\x is shown as D:\x. The rows also
    // fix how numbers are read: Size=7.9 shows 7, and a FileDuration of 0 shows 1. With the limits
    // on and neither limit checked, both limit boxes stay enabled; checking one disables the
    // other.
    const StoreCase cases[] = {
        {"first start", "", captures, analyzed,
         {false, false, false, false, false, false, true, true, 1, 0, 0, 1}, -1},
        {"old relative folders repaired",
         "[AmbrelLastLocations]\nAmbrelCaptureDirectory=\\\\Documents\\\\Ambrel\\\\captures\n"
         "AmbrelAnalyzedCapturesDirectory=\\\\Documents\\\\Ambrel\\\\analyzed_captures\n",
         captures, analyzed, {false, false, false, false, false, false, true, true, 1, 0, 0, 1}, -1},
        {"other folders kept, even missing ones",
         "[AmbrelLastLocations]\nAmbrelCaptureDirectory=/nowhere/caps\nAmbrelAnalyzedCapturesDirectory=D:\\\\x\n",
         "/nowhere/caps", "D:\\x", {false, false, false, false, false, false, true, true, 1, 0, 0, 1}, -1},
        {"duration wins over size",
         "[LastCaptureValues]\nLimitsChecked=true\nDurationLimitChecked=true\nSizeLimitChecked=true\n"
         "Size=20\nFileDuration=30\nNFiles=4\nBufferSize=512\n",
         captures, analyzed, {true, true, false, false, true, false, true, true, 20, 4, 0, 30}, 512},
        {"size alone",
         "[LastCaptureValues]\nLimitsChecked=true\nSizeLimitChecked=true\nSize=7.9\n", captures, analyzed,
         {true, false, true, false, false, true, true, true, 7, 0, 0, 1}, -1},
        {"loop sets the limits and the minimums",
         "[LastCaptureValues]\nLimitsChecked=false\nLoop=true\nFileDuration=0\nNFilesLoop=0\n", captures, analyzed,
         {true, true, false, true, true, true, false, false, 1, 0, 1, 1}, -1, false},
        {"numbers of the wrong kind read as 0",
         "[LastCaptureValues]\nLimitsChecked=true\nNFiles=many\n", captures, analyzed,
         {true, false, false, false, true, true, true, true, 1, 0, 0, 1}, -1},
    };
    // The slider's default follows the available memory: keep it still.
    PhysicalMemoryOverride memory([] { return PhysicalMemory{16ull << 30, 4ull << 30}; });
    // Filled by the first row, which therefore has to keep an empty store and a buffer of -1.
    // Later rows with -1 are compared with this value, so it must not come from a stored
    // BufferSize.
    int sliderStart = -1;  // as the first start shows it
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(storePath());
        writeStore(c.ini);
        // Built only after the store is written, since the checks below read the widgets straight
        // after construction. It is destroyed at the end of the pass, before the next row replaces
        // the file.
        MainWindow window;
        Ui_MainWindow* ui = window.form();
        EXPECT_EQ(ui->capture_filename->text(),
                  QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                           "/capture.pcapng"));
        EXPECT_EQ(ui->AmbrelCapturePath->text(), c.capturesShown);
        EXPECT_EQ(ui->AmbrelAnalyzePath->text(), c.analyzedShown);
        const Shown shown = shownBy(ui);
        // Compared field by field, so that a failure names the widget state that differs; the
        // trace above adds the row's name.
        EXPECT_EQ(shown.limits, c.shown.limits);
        EXPECT_EQ(shown.duration, c.shown.duration);
        EXPECT_EQ(shown.size, c.shown.size);
        EXPECT_EQ(shown.loop, c.shown.loop);
        if (c.limitWidgetsDecided) {
            EXPECT_EQ(shown.durationEnabled, c.shown.durationEnabled);
            EXPECT_EQ(shown.sizeEnabled, c.shown.sizeEnabled);
        }
        EXPECT_EQ(shown.stopAfterEnabled, c.shown.stopAfterEnabled);
        EXPECT_EQ(shown.countEnabled, c.shown.countEnabled);
        EXPECT_EQ(shown.sizeValue, c.shown.sizeValue);
        EXPECT_EQ(shown.count, c.shown.count);
        EXPECT_EQ(shown.countLoop, c.shown.countLoop);
        EXPECT_EQ(shown.durationValue, c.shown.durationValue);
        if (sliderStart < 0) {
            sliderStart = ui->maxCacheSizeTrackBar->value();
        }
        EXPECT_EQ(ui->maxCacheSizeTrackBar->value(), c.buffer < 0 ? sliderStart : c.buffer);
    }
    // The repair reached the store.
    QSettings store(storePath(), QSettings::IniFormat);
    store.beginGroup("AmbrelLastLocations");
    EXPECT_FALSE(store.contains("AmbrelCaptureDirectory") &&
                 store.value("AmbrelCaptureDirectory").toString() == "\\Documents\\Ambrel\\captures");
}

// Round trip through the store: one window saves, and a second one has to show the same values.
TEST_F(CaptureSettingsTest, SavedValuesComeBackInTheNextWindow) {
    {
        // The inner scope destroys this window before the second is built, so the two never exist
        // together and the values can't pass from widget to widget.
        MainWindow window;
        Ui_MainWindow* ui = window.form();
        ui->setFileLimitscheckBox->setChecked(true);
        ui->useCaptureSizeLimitcheckBox->setEnabled(true);
        ui->useCaptureSizeLimitcheckBox->setChecked(true);
        ui->capture_size->setValue(42);
        ui->capture_count->setValue(3);
        // Qt's setValue() clamps to the widget's range, so 2048 has to lie within the slider's
        // range for the check in the second window to hold.
        ui->maxCacheSizeTrackBar->setValue(2048);
        ui->AmbrelCapturePath->setText("/data/caps");
        // The accented letter makes the path non-ASCII, so it tests the encoding both in the
        // printed line and in the stored value.
        ui->AmbrelAnalyzePath->setText(QString::fromUtf8("/data/análisis"));
        ::testing::internal::CaptureStdout();
        // Only the save runs while stdout is captured. The comparison is exact, so any further
        // line printed by saveCaptureSettings() fails the test.
        window.saveCaptureSettings();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Saving Analyzed path: /data/análisis\n");
    }
    MainWindow window;
    Ui_MainWindow* ui = window.form();
    EXPECT_TRUE(ui->setFileLimitscheckBox->isChecked());
    EXPECT_TRUE(ui->useCaptureSizeLimitcheckBox->isChecked());
    // The test never touches the duration box itself. It is disabled because the size limit came
    // back checked, as in the "size alone" row above.
    EXPECT_FALSE(ui->useCaptureDurationLimitcheckBox->isEnabled());
    EXPECT_EQ(ui->capture_size->value(), 42);
    EXPECT_EQ(ui->capture_count->value(), 3);
    EXPECT_EQ(ui->maxCacheSizeTrackBar->value(), 2048);
    EXPECT_EQ(ui->AmbrelCapturePath->text(), "/data/caps");
    EXPECT_EQ(ui->AmbrelAnalyzePath->text(), QString::fromUtf8("/data/análisis"));
}

}  // namespace
