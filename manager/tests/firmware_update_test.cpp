// The firmware catalogue as the manager reads it, the rule that offers an
// update, and updates of emulated devices through the window.

#include "emulator_process.h"
#include "firmware_image_file.h"
#include "manager_rig.h"
#include "core/termination_signals.h"
#include "device/statsthread.h"
#include "request_codes.h"
#include "temp_folder.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "window/firmware_catalogue.h"
#include "window/mainwindow.h"

#include <QCloseEvent>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using manager_testing::processEventsFor;
using manager_testing::processEventsUntil;
using manager_testing::ScriptedPrompts;
using nerivo::testing::EmulatorProcess;
namespace code = nerivo::detail::code;

namespace {

// Points the catalogue at a folder of its own for its lifetime.
class FirmwareFolder {
public:
    // The folder member is built before this body runs, so its path exists when the variable is
    // set. The destructor body unsets the variable before the members go, so at no time does it
    // name a folder whose owner is already destroyed.
    FirmwareFolder() { qputenv("AMBREL_FIRMWARE_DIR", QByteArray::fromStdString(folder.path())); }
    ~FirmwareFolder() { qunsetenv("AMBREL_FIRMWARE_DIR"); }

    void writeCatalogue(const std::string& xml) const { writeWholeFile(folder / "firmware.xml", xml); }
    void writeImage(const std::string& name, const std::vector<uint8_t>& image) const {
        nerivo::testing::writeFirmwareImage(folder / name, image);
    }
    // Only joins the name to the folder and does not look for the file. Tests use it to state the
    // path an entry should hold, and to name a file that is written later.
    QString path(const std::string& name) const { return QString::fromStdString(folder / name); }

    TempFolder folder;
};

TEST(FirmwareCatalogue, ReadsEntriesOfExistingImagesOnly) {
    FirmwareFolder firmware;
    // All the images named below are written except missing.img. The entry that names it is
    // complete otherwise, so its absence from the map can only come from the file check.
    for (const char* name : {"a.img", "b.img", "c.img", "d.img", "e.img"}) {
        firmware.writeImage(name, nerivo::testing::firmwareImage("VX8+", 4, 4));
    }
    firmware.writeCatalogue(R"(<?xml version="1.0"?>
<devices>
  <device><name>Missing</name><file>missing.img</file><swversion>9.9.9.9</swversion><type>1</type></device>
  <device><name>Several</name><file>a.img</file><swversion>2.3.20.0</swversion>
    <hwversion>5</hwversion><hwversion>x</hwversion><type>3</type><type>4</type></device>
  <note>made by hand</note>
  <device><name>Type first</name><type>6</type><swversion>1.2.3.4</swversion><file>b.img</file></device>
  <device><name>Older</name><file>c.img</file><type>7</type></device>
  <device><name>Newer</name><comment>kept for the server</comment><file>d.img</file><type>7</type>
    <swversion>1.2.3</swversion></device>
  <device><name>Cut bytes</name><file>e.img</file><swversion>257.2.3.4</swversion><type>8</type></device>
</devices>
)");
    FirmwareCatalogue catalogue;
    ASSERT_TRUE(loadFirmwareCatalogue(catalogue));
    // Type 1 is absent because missing.img was not written. The entry with two type elements gives
    // two keys, 3 and 4, and the two entries of type 7 share one.
    EXPECT_EQ(catalogue.keys(), (QList<int32_t>{3, 4, 6, 7, 8}));

    for (int32_t type : {3, 4}) {
        const FirmwareInfo& entry = catalogue[type];
        EXPECT_EQ(entry.name, "Several");
        EXPECT_EQ(entry.type, type);
        EXPECT_EQ(entry.file, firmware.path("a.img"));
        EXPECT_EQ(entry.swversion, (std::array<uint8_t, 4>{2, 3, 20, 0}));
        // The text "x" is no number, yet it is kept as 0 instead of being dropped. Later hardware
        // versions therefore keep their position, which matters because isNewerFirmware is given
        // an index into this list.
        EXPECT_EQ(entry.hwversions, (QList<uint32_t>{5, 0}));
    }
    EXPECT_EQ(catalogue[6].name, "Type first");
    EXPECT_EQ(catalogue[6].swversion, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // The last of two entries of one type wins; a version of three parts is
    // no version, and none carries over from the entry before.
    EXPECT_EQ(catalogue[7].name, "Newer");
    EXPECT_EQ(catalogue[7].file, firmware.path("d.img"));
    EXPECT_EQ(catalogue[7].swversion, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // Each part is cut to one byte: 257 is 256 + 1, so the first part is stored as 1 and the entry
    // is still accepted.
    EXPECT_EQ(catalogue[8].swversion, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // value() gives a default entry for an absent key and adds nothing to the map, where
    // operator[] would insert one. The default entry's type is -1, which tells it from a real one.
    EXPECT_EQ(catalogue.value(1).type, -1);
}

// Records Qt's messages for its lifetime, and passes them on.
class QtMessages {
public:
    // Only one recorder may live at a time. A nested one would store record() itself as the
    // previous handler, and record() would then call itself without end. The tests keep each
    // recorder in a block of its own for this reason.
    QtMessages() { previous_ = qInstallMessageHandler(&QtMessages::record); }
    ~QtMessages() {
        // The old handler goes back first, so nothing is appended after the list is cleared. The
        // list is static and would otherwise carry its messages over to the next recorder.
        qInstallMessageHandler(previous_);
        recorded().clear();
    }
    // A copy's destructor would put the old handler back and empty the list while the first
    // recorder is still in use.
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    static QStringList& recorded() {
        static QStringList messages;
        return messages;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        recorded().append(text);
        previous_(type, context, text);
    }
    // Static because Qt takes a plain function as its handler, and record() therefore has no
    // object in which to look this up.
    static inline QtMessageHandler previous_ = nullptr;
};

// A missing catalogue is the usual case and says nothing; one that is there
// but cannot be read is reported.
TEST(FirmwareCatalogue, MissingFileLeavesTheMapAsItWas) {
    FirmwareFolder firmware;
    FirmwareCatalogue catalogue;
    // One entry put in by hand serves as a marker. If a load that fails were to clear the map or
    // add to it, the size checks below would no longer find exactly 1.
    catalogue[5].type = 5;
    {
        QtMessages messages;
        EXPECT_FALSE(loadFirmwareCatalogue(catalogue));
        EXPECT_EQ(messages.recorded(), QStringList());
    }
    EXPECT_EQ(catalogue.size(), 1);
    // A directory with the catalogue's name exists but cannot be opened as a file. This gives a
    // read failure without changing permissions, which would not stop a test run as root.
    std::filesystem::create_directory(firmware.folder / "firmware.xml");
    {
        QtMessages messages;
        EXPECT_FALSE(loadFirmwareCatalogue(catalogue));
        // Qt may print messages of its own, so only those that start with the catalogue's prefix
        // are counted, and exactly one is expected. On a mismatch the whole list is printed.
        EXPECT_EQ(messages.recorded().filter(QRegularExpression(QStringLiteral("^Open Error : "))).size(), 1)
            << messages.recorded().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(catalogue.size(), 1);
    std::filesystem::remove(firmware.folder / "firmware.xml");

    firmware.writeCatalogue("<other><device><file>x</file><type>1</type></device></other>");
    // The result says whether the file could be read, not whether it gave any entry: a root
    // element other than devices succeeds and leaves the map as it was.
    EXPECT_TRUE(loadFirmwareCatalogue(catalogue));
    EXPECT_EQ(catalogue.size(), 1);
}

TEST(FirmwareCatalogue, NewerFirmwareBySoftwareThenHardware) {
    FirmwareCatalogue catalogue;
    FirmwareInfo entry;
    entry.type = 5;
    entry.swversion = {2, 3, 20, 0};
    entry.hwversions = {5};
    catalogue[5] = entry;
    // The same variable is used again, so type 6 also has the hardware list {5}. Only its software
    // version and its type differ from the entry of type 5.
    entry.swversion = {2, 3, 99, 0};
    entry.type = 6;
    catalogue[6] = entry;

    struct Case {
        const char* name;
        int32_t type;
        std::array<uint8_t, 4> device;
        int32_t hardware;
        // Position in the entry's hardware list. Both entries have one element, so 0 is the only
        // valid index; with 1 there is nothing to compare and no update is offered.
        uint8_t index;
        bool newer;
    };
    const Case cases[] = {
        {"older software", 5, {2, 3, 19, 0}, 9, 0, true},
        {"newer software, newer hardware", 6, {2, 4, 0, 0}, 5, 0, false},
        {"newer software, older hardware", 6, {2, 4, 0, 0}, 4, 0, true},
        {"equal, older hardware", 5, {2, 3, 20, 0}, 4, 0, true},
        {"equal, hardware index beyond the list", 5, {2, 3, 20, 0}, 4, 1, false},
        {"equal, equal hardware", 5, {2, 3, 20, 0}, 5, 0, false},
        {"bytes compared unsigned", 5, {2, 3, 200, 0}, 5, 0, false},
        {"hardware compared unsigned", 5, {2, 3, 20, 0}, -1, 0, false},
        {"type without an entry", 7, {0, 0, 0, 0}, 0, 0, false},
    };
    for (const Case& c : cases) {
        NerivoAPIVersions versions{};
        std::copy(c.device.begin(), c.device.end(), versions.swFirmwareVersion);
        versions.hwFirmwareVersion = c.hardware;
        EXPECT_EQ(isNewerFirmware(catalogue, c.type, versions, c.index), c.newer) << c.name;
    }
}

// A window on a private emulator whose devices 1 (type 5) and 2 (type 12)
// are offered an update from the catalogue on arrival.
class WindowUpdateTest : public ::testing::Test {
protected:
    // The order matters. Images and catalogue must be on disk, the answer chosen and the emulator
    // prepared before the window exists, because offers can open as soon as events run in the wait
    // at the end. In the accepting fixtures the updates have therefore already started when a test
    // body begins.
    void SetUp() override {
        firmware.writeImage("k.img", nerivo::testing::firmwareImage("VX8+", 600, 400));
        firmware.writeImage("x.img", nerivo::testing::firmwareImage("VXX+", 600, 400));
        firmware.writeCatalogue(catalogue());
        // SetUp runs on the finished object, so this call reaches a derived fixture's override.
        // From the constructor it would reach only the base version.
        prompts.button = answer();
        beforeWindow();
        window = std::make_unique<MainWindow>();
        ui = window->form();
        QObject::connect(window.get(), &MainWindow::signal_get_iface_status, window.get(), [this](StatsThreadInfo) {
            ++statusRequests;
            // The flag latches: one status request seen while an update runs keeps it true, so a
            // test can check it once after the update has ended.
            requestedDuringUpdate = requestedDuringUpdate || window->updateRunning;
        });
        ASSERT_TRUE(processEventsUntil([&] { return listed(1) && listed(2); }));
    }

    virtual QMessageBox::StandardButton answer() const { return QMessageBox::No; }
    virtual std::string catalogue() const {
        return R"(<devices>
  <device><name>K image</name><file>k.img</file><swversion>255.255.255.255</swversion><type>5</type></device>
  <device><name>X image</name><file>x.img</file><swversion>255.255.255.255</swversion><type>12</type></device>
</devices>)";
    }
    // Runs when the emulator is up but no window has been made, so a reply set here is in place
    // before the first update can ask for it.
    virtual void beforeWindow() {}

    // Returns a copy, which stays usable after the device has left the selector. An empty result
    // means that the selector does not list the handle at this moment.
    std::optional<NerivoDevice> listed(int64_t handle) const {
        for (int index = 0; index < window->deviceSelector->count(); ++index) {
            if (window->deviceSelector->deviceAt(index).handle == handle) {
                return window->deviceSelector->deviceAt(index);
            }
        }
        return std::nullopt;
    }

    // Offers and results share one title, so callers tell them apart by their text. The boxes come
    // in the order in which they were asked.
    std::vector<ScriptedPrompts::Asked> boxesTitled(const QString& title) const {
        std::vector<ScriptedPrompts::Asked> boxes;
        std::copy_if(prompts.asked.begin(), prompts.asked.end(), std::back_inserter(boxes),
                     [&](const ScriptedPrompts::Asked& asked) { return asked.title == title; });
        return boxes;
    }

    // Members are destroyed in reverse order: the window goes first, then the prompts, the
    // emulator and this folder. The window thus has its device library's counterpart and its
    // catalogue for as long as it lives, so a new member it depends on belongs above it.
    FirmwareFolder firmware;
    EmulatorProcess emulator;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    int statusRequests = 0;
    bool requestedDuringUpdate = false;
};

const QString kOffer = QStringLiteral("There is a new firmware available for your Nerivo.\nDo you want to update it now?");
// This and the failure text are only beginnings, since a result goes on with the device's
// description. Tests compare them with startsWith, but compare the offer as a whole.
const QString kSuccess =
    QStringLiteral("Firmware successfully updated.\nPlease disconnect and reconnect your Nerivo device.");
const QString kFailure =
    QStringLiteral("Firmware update failed.\nPlease check the specified file exists and is a Nerivo Firmware.");

class AcceptedUpdateTest : public WindowUpdateTest {
protected:
    QMessageBox::StandardButton answer() const override { return QMessageBox::Yes; }
};

TEST_F(AcceptedUpdateTest, ArrivalOffersAndFlashesWithProgressPausedPollingAndOneResultEach) {
    // Both devices were offered and both updates started; the library
    // flashes one device at a time, so one of them is refused at once.
    const auto offers = boxesTitled("Firmware Update");
    // More than two boxes are allowed, because the refused update may already have shown its
    // result under the same title. The first two must still be the offers.
    ASSERT_GE(offers.size(), 2u);
    EXPECT_EQ(offers[0].text, kOffer);
    EXPECT_EQ(offers[1].text, kOffer);
    EXPECT_TRUE(window->updateRunning);
    EXPECT_FALSE(ui->features_flash_btn->isEnabled());
    // The refused start leaves updatingDevices once its failure is handled. The single key that
    // remains is the device really being flashed, which may be either of the two.
    ASSERT_TRUE(processEventsUntil([&] { return window->updatingDevices.size() == 1; }));
    const int64_t flashing = window->updatingDevices.begin().key();
    EXPECT_TRUE(window->updateRunning);
    // Its progress shows while it is selected; the other one's would not.
    window->currentHandle = flashing;
    window->currentDeviceType = listed(flashing)->type;
    std::vector<int> progress;
    QObject::connect(ui->progressBar, &QProgressBar::valueChanged, [&](int value) { progress.push_back(value); });

    // Closing now is refused.
    QCloseEvent close;
    // sendEvent returns after the window has handled the event. A close event starts out accepted,
    // so a false answer here shows that the window refused it.
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(prompts.asked.back().text,
              "A firmware update is in progress.\nPlease wait until it ends before closing.");

    // Taken while polling is paused. The count must rise above this value near the end of the
    // test, which shows that polling starts again after the update.
    const int requestsBefore = statusRequests;
    ASSERT_TRUE(processEventsUntil([&] { return !window->updateRunning; }, std::chrono::seconds(60)));
    EXPECT_FALSE(requestedDuringUpdate);
    // Both results arrived, each naming its device, whichever is selected.
    // The library flashes one device at a time: the second start fails at
    // once and must not leave the window stuck.
    std::vector<ScriptedPrompts::Asked> results;
    ASSERT_TRUE(processEventsUntil([&] {
        // The list is rebuilt on each poll. Without the clear, one result seen in two polls would
        // count as two and end the wait too early.
        results.clear();
        for (const auto& box : boxesTitled("Firmware Update")) {
            if (box.text.startsWith(kSuccess) || box.text.startsWith(kFailure)) results.push_back(box);
        }
        return results.size() == 2;
    }, std::chrono::seconds(60)));
    const auto named = [&](int64_t handle) {
        return std::find_if(results.begin(), results.end(),
                            [&](const auto& box) { return box.text.contains(listed(handle)->mac); });
    };
    // The search gives end() when no box holds the device's MAC address, so both must be checked
    // before they are dereferenced below.
    ASSERT_NE(named(1), results.end());
    ASSERT_NE(named(2), results.end());
    EXPECT_TRUE(named(flashing)->text.startsWith(kSuccess));
    EXPECT_TRUE(named(flashing == 1 ? 2 : 1)->text.startsWith(kFailure));
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(*std::max_element(progress.begin(), progress.end()), 0);
    EXPECT_EQ(ui->progressBar->value(), 100);
    EXPECT_TRUE(ui->features_flash_btn->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return statusRequests > requestsBefore; }));

    QCloseEvent later;
    QCoreApplication::sendEvent(window.get(), &later);
    EXPECT_TRUE(later.isAccepted());
}

// Only device 1 is offered an update, and its programming holds half way
// until the test lets it finish.
class ReannouncedDuringUpdateTest : public AcceptedUpdateTest {
protected:
    // Device 2 has type 12, which has no entry here. It is still listed, so SetUp's wait for both
    // devices ends, but no offer is made for it.
    std::string catalogue() const override {
        return R"(<devices>
  <device><name>K image</name><file>k.img</file><swversion>255.255.255.255</swversion><type>5</type></device>
</devices>)";
    }
    void beforeWindow() override {
        // Hex 32 is decimal 50. The emulator repeats this progress until clear_reply, so the
        // update cannot end before the test wants it to.
        emulator.control({{"cmd", "set_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}, {"hex", "32"}});
    }
};

// The library announces every present device again after a failed event
// wait, the one being flashed too: it is neither offered nor updated a
// second time, and the update's own result ends it.
TEST_F(ReannouncedDuringUpdateTest, DeviceAnnouncedAgainMidFlashKeepsItsOneUpdate) {
    ASSERT_TRUE(processEventsUntil([&] { return !emulator.requests(code::FirmwareProgressA).empty(); },
                                   std::chrono::seconds(60)));
    ASSERT_EQ(window->updatingDevices.keys(), QList<int64_t>{1});
    // Filled only by the connection made here, so the announcements of the first arrival are not
    // counted. A handle not seen yet reads as 0.
    std::map<int64_t, int> announced;
    // The window as context makes the lambda run in the window's thread, even when the signal
    // comes from another one. The map is therefore used by one thread only.
    QObject::connect(window->deviceWorker(), &StatsThread::signal_add_iface, window.get(),
                     [&](StatsThreadInfo info) { ++announced[info.handle]; });

    // The next event wait fails; a record of no known kind ends the open one.
    emulator.control({{"cmd", "fault"}, {"code", code::WaitForEvent}, {"kind", "fail"}, {"count", 1}});
    emulator.control({{"cmd", "post_event"}, {"hex", "01000000ff000000"}});
    ASSERT_TRUE(processEventsUntil([&] { return announced[1] >= 1 && announced[2] >= 1; },
                                   std::chrono::seconds(60)));
    // A second offer that should not come cannot be waited for, so the window gets some extra time
    // in which a wrong one would show.
    processEventsFor(std::chrono::milliseconds(200));

    EXPECT_EQ(boxesTitled("Firmware Update").size(), 1u);
    EXPECT_EQ(prompts.asked.back().text, kOffer);
    EXPECT_TRUE(window->updateRunning);
    EXPECT_EQ(window->updatingDevices.keys(), QList<int64_t>{1});
    EXPECT_FALSE(ui->features_flash_btn->isEnabled());
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(prompts.asked.back().text,
              "A firmware update is in progress.\nPlease wait until it ends before closing.");

    emulator.control({{"cmd", "clear_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}});
    ASSERT_TRUE(processEventsUntil([&] { return !window->updateRunning; }, std::chrono::seconds(60)));
    std::vector<QString> results;
    for (const auto& box : boxesTitled("Firmware Update")) {
        if (box.text.startsWith(kSuccess) || box.text.startsWith(kFailure)) results.push_back(box.text);
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].startsWith(kSuccess)) << results[0].toStdString();
    EXPECT_FALSE(requestedDuringUpdate);
    // One update reached the device.
    EXPECT_EQ(emulator.requests(code::FirmwareSizeA).size(), 1u);
    EXPECT_TRUE(ui->features_flash_btn->isEnabled());
    QCloseEvent later;
    QCoreApplication::sendEvent(window.get(), &later);
    EXPECT_TRUE(later.isAccepted());
}

// A termination signal mid-flash does not leave the device half flashed:
// the window refuses to close until the update's result, then closes.
TEST_F(ReannouncedDuringUpdateTest, TerminationSignalMidFlashClosesTheWindowOnceTheUpdateEnds) {
    TerminationSignals termination;
    termination.setWindow(window.get());
    // The test tells a closed window by isVisible(). A window that was never shown would pass the
    // last wait at once, without having been closed.
    window->show();
    ASSERT_TRUE(processEventsUntil([&] { return !emulator.requests(code::FirmwareProgressA).empty(); },
                                   std::chrono::seconds(60)));
    // Raised only after the TerminationSignals object exists, because the default action of
    // SIGTERM would end the test process.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(processEventsUntil([&] { return termination.requested(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(processEventsUntil(
        [&] { return prompts.asked.back().text.startsWith(QStringLiteral("A firmware update is in progress.")); },
        std::chrono::seconds(30)));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->updateRunning);

    emulator.control({{"cmd", "clear_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}});
    ASSERT_TRUE(processEventsUntil([&] { return !window->isVisible(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(window->updateRunning);
    EXPECT_EQ(std::count_if(prompts.asked.begin(), prompts.asked.end(),
                            [](const ScriptedPrompts::Asked& box) { return box.text.startsWith(kSuccess); }),
              1);
}

// A device unplugged mid-flash and plugged in again: the failure says the
// device was removed, not that the file is wrong, and the new offer waits
// until that result has been closed instead of opening over it.
TEST_F(ReannouncedDuringUpdateTest, UnpluggedMidFlashSaysSoAndOffersAgainOnlyAfterTheResult) {
    ASSERT_TRUE(processEventsUntil([&] { return !emulator.requests(code::FirmwareProgressA).empty(); },
                                   std::chrono::seconds(60)));
    ASSERT_EQ(window->updatingDevices.keys(), QList<int64_t>{1});
    // The first offer was accepted in SetUp. The one made after the device's return has to be
    // declined, or it would start another update and the final checks would not find the window
    // idle.
    prompts.button = QMessageBox::No;
    // The result box stays open until the device is back, whichever comes
    // first: the library's result or the device's return.
    prompts.whileMessageOpen = [&](const ScriptedPrompts::Asked& box) {
        if (box.text.startsWith("Firmware update failed.")) {
            EXPECT_TRUE(processEventsUntil([&] { return listed(1).has_value(); }, std::chrono::seconds(60)));
        }
    };
    emulator.control({{"cmd", "remove"}, {"id", 1}});
    // The removal must have reached the selector before the device is added again, so that its
    // return counts as a new arrival.
    ASSERT_TRUE(processEventsUntil([&] { return !listed(1); }, std::chrono::seconds(60)));
    emulator.control({{"cmd", "add"}, {"id", 1}});
    ASSERT_TRUE(processEventsUntil([&] { return !window->updateRunning && boxesTitled("Firmware Update").size() >= 3; },
                                   std::chrono::seconds(60)));

    const auto boxes = boxesTitled("Firmware Update");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, kOffer);
    EXPECT_TRUE(boxes[1].text.startsWith("Firmware update failed.\nThe device was removed during the update."))
        << boxes[1].text.toStdString();
    EXPECT_EQ(boxes[2].text, kOffer);
    for (const auto& box : boxes) {
        // No other box may have been open when this one was asked, which is what shows that the
        // second offer waited for the result.
        EXPECT_EQ(box.openBoxes, 0) << box.text.toStdString();
    }
    EXPECT_TRUE(window->updatingDevices.isEmpty());
    EXPECT_TRUE(window->removedDuringUpdate.isEmpty());
}

// A device unplugged mid-flash and left out: the failure still names it,
// though the selector no longer lists it.
TEST_F(ReannouncedDuringUpdateTest, UnpluggedMidFlashAndLeftOutIsNamedInTheFailure) {
    ASSERT_TRUE(processEventsUntil([&] { return !emulator.requests(code::FirmwareProgressA).empty(); },
                                   std::chrono::seconds(60)));
    // Copied before the removal, since listed() finds nothing afterwards. The expected text below
    // is built from this copy.
    const NerivoDevice flashed = listed(1).value();
    emulator.control({{"cmd", "remove"}, {"id", 1}});
    ASSERT_TRUE(processEventsUntil([&] { return !window->updateRunning && !listed(1); }, std::chrono::seconds(60)));

    const auto boxes = boxesTitled("Firmware Update");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, QStringLiteral("Firmware update failed.\nThe device was removed during the update. "
                                            "Please reconnect it and start the update again.\n\n") +
                                 DeviceComboBox::formatDeviceText(flashed));
    EXPECT_FALSE(flashed.mac.isEmpty());
}

TEST_F(WindowUpdateTest, DeclinedOfferThenBadImageLongPathAndDialog) {
    const auto offers = boxesTitled("Firmware Update");
    EXPECT_EQ(offers.size(), 2u);
    // The offer shows the manager's pictures, not the warning's standard one.
    for (const auto& offer : offers) {
        EXPECT_EQ(offer.icon, QMessageBox::Warning);
        EXPECT_EQ(offer.pictures.windowIcon, ":/ambrel_icons/blue_eye.png");
        EXPECT_EQ(offer.pictures.picture, ":/images/flash.png");
    }
    EXPECT_FALSE(window->updateRunning);

    // The dialog's answer replaces the field, a cancel empties it.
    prompts.paths.push_back(firmware.path("junk.img"));
    ui->pushButton_2->click();
    EXPECT_EQ(ui->features_firmware_file->text(), firmware.path("junk.img"));
    EXPECT_EQ(prompts.asked.back().kind, "open");
    EXPECT_EQ(prompts.asked.back().title, "Open Firmware File");

    // Written now so that the update fails because of the file's content and not because the file
    // is absent.
    writeWholeFile(firmware.folder / "junk.img", std::string(200, 'j'));
    prompts.asked.clear();
    // click() does nothing on a disabled button, so the controls are enabled first.
    window->enableByCapabilities(true);
    ui->features_flash_btn->click();
    EXPECT_TRUE(window->updateRunning);
    ASSERT_TRUE(processEventsUntil([&] { return !window->updateRunning; }));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Firmware Update");
    EXPECT_TRUE(prompts.asked[0].text.startsWith(kFailure));
    EXPECT_TRUE(ui->features_flash_btn->isEnabled());

    prompts.asked.clear();
    // The path is refused before anything starts: updateRunning is already false on return, and
    // the only box is the one about the length.
    window->startFirmwareUpdate(1, QString(2048, QLatin1Char('a')));
    EXPECT_FALSE(window->updateRunning);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "The firmware file's path is too long.");

    ui->pushButton_2->click();  // cancelled
    EXPECT_EQ(ui->features_firmware_file->text(), "");

    // Records of updates not started here, or of another device's progress.
    prompts.asked.clear();
    ui->progressBar->setValue(0);
    // Takes whichever of the two handles is not selected. Its 40 percent must not move the bar,
    // and its success must open no box because no update of it was started here.
    StatsThreadInfo other = StatsThreadInfo::forDevice(window->currentHandle == 1 ? 2 : 1);
    other.updateProgress = 40;
    other.updateSuccess = 1;
    window->updateProgress(other);
    window->updateFinished(other);
    EXPECT_EQ(ui->progressBar->value(), 0);
    EXPECT_TRUE(prompts.asked.empty());
}

}  // namespace
