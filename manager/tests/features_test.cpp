// The settings editor against a private emulator: each box to its bits of
// the device's settings block and back, the port interlocks, save, restart
// and the hardware firmware choice as the device's request log sees them.

#include "device/statsthread.h"
#include "emulator_process.h"
#include "manager_rig.h"
#include "request_codes.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using manager_testing::processEventsUntil;
using manager_testing::ScriptedPrompts;
using nerivo::testing::EmulatorProcess;
using namespace nerivo::detail;

namespace {

// Drives the settings editor of a main window against an emulator process and compares what the
// boxes show with what the device holds. An edit makes the window emit a settings block, the
// worker's answer redraws the boxes, and the tests judge the result by reading the device directly
// through the API. The fixture counts answers and requests and records the blocks sent, so a step
// can wait for its own read-back. A test selects a device before it edits, because selecting sets
// the type and handle the editor works with and waits until earlier answers are in.
constexpr int64_t kRj45Device = 1;  // port control, span mode; no loopback, timing or slicing length
constexpr int64_t kSfpDevice = 2;   // SFP cages: loopback, timing, slicing length, firmware choice

// Holds both settings structures of one device. Comparing them whole lets a test see a change in a
// field it did not mean to touch, not just the change it expects.
struct DeviceSettings {
    NerivoAPIDeviceFeatures features{};
    NerivoAPIPortsSpeed ports{};
    bool operator==(const DeviceSettings& other) const {
        return std::memcmp(&features, &other.features, sizeof features) == 0 &&
               std::memcmp(&ports, &other.ports, sizeof ports) == 0;
    }
};

class FeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The emulator starts before the window and, in TearDown, ends after it, so the window has
        // its devices for its whole life.
        emulator = std::make_unique<EmulatorProcess>();
        window = std::make_unique<MainWindow>();
        // No status reads in between: faults below hit the step they aim at.
        window->statisticsTimer()->stop();
        // The window is the context object, so the lambda runs in the window's thread even when
        // the worker emits from its own. The counters can therefore be plain integers, and they
        // change only while this thread handles events or emits.
        QObject::connect(window->deviceWorker(), &StatsThread::signal_features, window.get(),
                         [this](StatsThreadInfo) { ++answers; });
        // The selector asks for the settings of the device it picks at arrival.
        QObject::connect(window.get(), &MainWindow::signal_get_features, window.get(),
                         [this](StatsThreadInfo) { ++requested; });
        // The window emits this in the test's own thread, so the block is recorded before the emit
        // returns. Tests can look at it right after a setter, without waiting for the device.
        QObject::connect(window.get(), &MainWindow::signal_set_features, window.get(),
                         [this](StatsThreadInfo info) { sent.push_back(info); });
        // The worker may announce the devices before a connection made here
        // could see it: the selector's list is the record.
        ASSERT_TRUE(processEventsUntil([&] { return listed(kRj45Device) && listed(kSfpDevice); }));
        // Valid as long as the window, which is why tests reach widgets only between SetUp and
        // TearDown.
        ui = window->form();
    }
    void TearDown() override {
        window.reset();
        emulator.reset();
    }

    // Selects a device as the tool bar would and shows its settings.
    void select(int64_t handle) {
        const std::optional<NerivoDevice> device = listed(handle);
        // A failed ASSERT returns from this helper, not from the test that called it.
        ASSERT_TRUE(device.has_value());
        // Type and handle are set before the calls below: the first decides which widgets are
        // enabled, and the second names the device whose answers the editor accepts.
        window->currentDeviceType = device->type;
        window->currentHandle = handle;
        // A status reading enables what the device type allows; the timer is stopped.
        window->enableByCapabilities(true);
        // The connection made in SetUp counts this request during the emit, so the wait below
        // already includes it.
        emit window->signal_get_features(StatsThreadInfo::forDevice(handle));
        // Every answer in, the selector's too: a late one would count as a read-back.
        ASSERT_TRUE(processEventsUntil([&] { return answers >= requested; }));
        // Marked after the last answer, so that the log read later starts with the test's own
        // requests and not with those of the selection.
        emulator->mark();
    }

    // Gives a copy of the selector's entry, or nothing while the device has not arrived. SetUp
    // polls it for that reason, and select takes the device type from it.
    std::optional<NerivoDevice> listed(int64_t handle) const {
        for (int index = 0; index < window->deviceSelector->count(); ++index) {
            if (window->deviceSelector->deviceAt(index).handle == handle) {
                return window->deviceSelector->deviceAt(index);
            }
        }
        return std::nullopt;
    }

    // Asks the device through the library and not through the window, so a value the window merely
    // shows or remembers cannot pass for one that was written.
    DeviceSettings readDevice() const {
        DeviceSettings settings;
        const auto id = static_cast<uint32_t>(window->currentHandle);
        EXPECT_EQ(NerivoAPIGetDeviceFeatures(id, &settings.features), 0);
        EXPECT_EQ(NerivoAPIGetDevicePortsSpeed(id, &settings.ports), 0);
        return settings;
    }

    // Clicks like the user and waits for the read-back to be shown.
    void clickAndWait(QAbstractButton* box) {
        // Taken before the click, so that the wait ends only with an answer that arrives after it.
        // An answer still outstanding from earlier would end it too soon, which is why select
        // drains them first.
        const int before = answers;
        // As a status reading does: the window's own arrival handling may
        // have locked the device's widgets again since the selection.
        window->enableByCapabilities(true);
        box->click();
        ASSERT_TRUE(processEventsUntil([&] { return answers > before; }));
        // The condition never holds, so this handles events for the full 20 ms and lets work
        // queued behind the answer finish before the test looks at the boxes.
        processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    // Codes come in the order of the log, so a test can check the sequence of requests as well as
    // their presence.
    std::vector<uint32_t> codesSinceMark() const {
        std::vector<uint32_t> codes;
        for (const auto& entry : emulator->requests()) {
            codes.push_back(entry["code"].get<uint32_t>());
        }
        return codes;
    }

    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    // One entry for each settings block the window emits. It also grows during preparing clicks,
    // so tests clear it before they count.
    std::vector<StatsThreadInfo> sent;
    // Counts the worker's settings answers from any cause. Tests compare it with a value saved
    // earlier and do not expect a fixed number.
    int answers = 0;
    int requested = 0;
};

using FeatureField = NerivoAPIState NerivoAPIDeviceFeatures::*;
using PortField = NerivoAPIState NerivoAPIPortSpeed::*;

TEST_F(FeaturesTest, EachBoxTogglesExactlyItsSettingAndShowsTheReadBack) {
    select(kRj45Device);
    // Each row sets exactly one of the three member pointers, and the null ones tell the loop
    // which structure the box belongs to.
    struct BoxCase {
        QCheckBox* box;
        FeatureField feature;
        PortField portA;
        PortField portB;
    };
    const std::vector<BoxCase> cases = {
        {ui->features_transmit_crc_check, &NerivoAPIDeviceFeatures::TransmitCrcErrors, nullptr, nullptr},
        {ui->features_keep_crc_check, &NerivoAPIDeviceFeatures::KeepCRC32Field, nullptr, nullptr},
        {ui->features_disable_porta_check, &NerivoAPIDeviceFeatures::DisablePortA, nullptr, nullptr},
        {ui->features_disable_portb_check, &NerivoAPIDeviceFeatures::DisablePortB, nullptr, nullptr},
        {ui->features_packet_slicing_check, &NerivoAPIDeviceFeatures::Slicing, nullptr, nullptr},
        {ui->features_timestamps_check, &NerivoAPIDeviceFeatures::EnableTimestamps, nullptr, nullptr},
        {ui->portAAPause, nullptr, &NerivoAPIPortSpeed::asymmetric_pause, nullptr},
        {ui->portASPause, nullptr, &NerivoAPIPortSpeed::symmetric_pause, nullptr},
        {ui->portAMaster, nullptr, &NerivoAPIPortSpeed::master, nullptr},
        {ui->portAForceMS, nullptr, &NerivoAPIPortSpeed::force_master_slave, nullptr},
        {ui->portA1000F, nullptr, &NerivoAPIPortSpeed::_1000tx_fd, nullptr},
        {ui->portA100F, nullptr, &NerivoAPIPortSpeed::_100tx_fd, nullptr},
        {ui->portA100H, nullptr, &NerivoAPIPortSpeed::_100tx_hd, nullptr},
        {ui->portA10F, nullptr, &NerivoAPIPortSpeed::_10tx_fd, nullptr},
        {ui->portA10H, nullptr, &NerivoAPIPortSpeed::_10tx_hd, nullptr},
        {ui->portBAPause, nullptr, nullptr, &NerivoAPIPortSpeed::asymmetric_pause},
        {ui->portBSPause, nullptr, nullptr, &NerivoAPIPortSpeed::symmetric_pause},
        {ui->portBMaster, nullptr, nullptr, &NerivoAPIPortSpeed::master},
        {ui->portBForceMS, nullptr, nullptr, &NerivoAPIPortSpeed::force_master_slave},
        {ui->portB1000F, nullptr, nullptr, &NerivoAPIPortSpeed::_1000tx_fd},
        {ui->portB100F, nullptr, nullptr, &NerivoAPIPortSpeed::_100tx_fd},
        {ui->portB100H, nullptr, nullptr, &NerivoAPIPortSpeed::_100tx_hd},
        {ui->portB10F, nullptr, nullptr, &NerivoAPIPortSpeed::_10tx_fd},
        {ui->portB10H, nullptr, nullptr, &NerivoAPIPortSpeed::_10tx_hd},
    };
    // With auto-negotiation on, a speed box is one advertised speed: no interlock.
    ASSERT_TRUE(ui->portAAN->isChecked());
    // Port B is checked as well, since its speed boxes are in the table too.
    ASSERT_TRUE(ui->portBAN->isChecked());
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        // Read anew for each box, because the changes of the earlier rows stay on the device. No
        // row relies on a default value.
        DeviceSettings expected = readDevice();
        // This is a reference into the expected block, so flipping it below changes one field
        // there and leaves the others as read.
        NerivoAPIState& field = c.feature   ? expected.features.*c.feature
                                : c.portA ? expected.ports.portA.*c.portA
                                            : expected.ports.portB.*c.portB;
        // A setting read as 0 becomes 1, and 1 becomes 0. After the click the device must equal
        // the whole expected block, and the box must be checked exactly when this field is 1.
        field = field == 1 ? 0 : 1;
        clickAndWait(c.box);
        EXPECT_EQ(readDevice(), expected);
        EXPECT_EQ(c.box->isChecked(), field == 1);
        // A change that reached the device is still unsaved, so saving has to be possible after
        // each box.
        EXPECT_TRUE(ui->features_save_btn->isEnabled());
    }
}

TEST_F(FeaturesTest, SpanModeOffCopiesPortAOntoPortB) {
    select(kRj45Device);
    // The box is the inverse of the field: it starts checked, and the click that clears it gives
    // InlineMode 1.
    clickAndWait(ui->spanModeCheckbox);
    ASSERT_FALSE(ui->spanModeCheckbox->isChecked());
    ASSERT_EQ(readDevice().features.InlineMode, 1);
    // Gives port B's boxes settings of their own, so that the copy can be told from port B simply
    // being sent as shown. Its master box is checked, yet the device must end with master 0, which
    // is port A's value.
    ui->portBMaster->setChecked(true);
    ui->portBAPause->setChecked(false);
    clickAndWait(ui->portAForceMS);
    const DeviceSettings settings = readDevice();
    EXPECT_EQ(std::memcmp(&settings.ports.portA, &settings.ports.portB, sizeof settings.ports.portA), 0);
    // Only port A's box was clicked, so a 1 here must have come across with the copy.
    EXPECT_EQ(settings.ports.portB.force_master_slave, 1);
    EXPECT_EQ(settings.ports.portB.master, 0);
}

TEST_F(FeaturesTest, PortInterlocksForAutoNegotiationAndForcedSpeeds) {
    select(kRj45Device);
    using Boxes = std::vector<QCheckBox*>;
    // Listed from fastest to slowest. Without negotiation exactly one of these four may be
    // checked.
    const Boxes speeds = {ui->portA100F, ui->portA100H, ui->portA10F, ui->portA10H};
    // These make sense only with auto-negotiation. Switching it off must clear them and lock them,
    // gigabit included.
    const Boxes dependents = {ui->portAAPause, ui->portASPause, ui->portAMaster, ui->portAForceMS, ui->portA1000F};
    // A case sets the four speeds while negotiation is on, switches it off, may click one more
    // speed, and names the single box that must then be left.
    struct InterlockCase {
        const char* name;
        Boxes checkedBefore;  // of the four forced speeds
        QCheckBox* click;     // after auto-negotiation went off
        QCheckBox* onlySpeed;
    };
    // In the second case 100 half, 10 full and 10 half are checked, and 100 half wins. In the
    // third, 100 full is kept at first and the click moves the choice to 10 full. In the last, the
    // click hits the one checked box, which a plain check box would clear, but here it must stay.
    const std::vector<InterlockCase> cases = {
        {"none checked gives 100 full", {}, nullptr, ui->portA100F},
        {"several keep the fastest", {ui->portA100H, ui->portA10F, ui->portA10H}, nullptr, ui->portA100H},
        {"forced mode is a radio group", {ui->portA100F}, ui->portA10F, ui->portA10F},
        {"the checked speed stays checked", {ui->portA10H}, ui->portA10H, ui->portA10H},
    };
    for (const InterlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A click toggles, so the box is cleared first and the next click surely turns negotiation
        // on, whatever state the previous case left.
        ui->portAAN->setChecked(false);
        clickAndWait(ui->portAAN);  // on: the five are enabled
        for (QCheckBox* box : dependents) {
            EXPECT_TRUE(box->isEnabled());
        }
        for (QCheckBox* box : speeds) {
            // The boxes are set after negotiation came on, since the read-back of that click would
            // redraw them. The next click then applies the interlock to this choice.
            box->setChecked(std::find(c.checkedBefore.begin(), c.checkedBefore.end(), box) != c.checkedBefore.end());
        }
        clickAndWait(ui->portAAN);
        ASSERT_FALSE(ui->portAAN->isChecked());
        // A null click means that switching negotiation off is the whole case.
        if (c.click != nullptr) {
            clickAndWait(c.click);
        }
        for (QCheckBox* box : dependents) {
            EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
            EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
        }
        for (QCheckBox* box : speeds) {
            EXPECT_EQ(box->isChecked(), box == c.onlySpeed) << box->objectName().toStdString();
        }
        // The device must agree with the boxes: an interlock that changed only the display would
        // leave gigabit or negotiation set there.
        const NerivoAPIPortSpeed port = readDevice().ports.portA;
        EXPECT_EQ(port.auto_negotiation, 0);
        EXPECT_EQ(port._1000tx_fd, 0);
    }
}

TEST_F(FeaturesTest, FieldsWithoutTheirCapabilityGoAsTheRulesSay) {
    select(kRj45Device);  // neither loopback nor slicing length
    ui->loopbackCheckBox->setChecked(true);
    // Both widgets now hold values this type has no use for, a checked box and 300. The block sent
    // must carry 0 for both.
    ui->features_packet_slicing_length->setValue(300);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().features.Loopback, 0);
    EXPECT_EQ(sent.back().features.SlicingLength, 0);

    // A type without span mode keeps the inline mode it read.
    window->currentDeviceType = 3;
    // Box and field are inverse, so a checked box alone would give 0. Here the box is checked when
    // the remembered mode is 1 and cleared when it is 0. The sent value can match only if it comes
    // from the remembered settings and not from the box.
    for (NerivoAPIState inlineMode : {0, 1}) {
        window->currentFeatures.InlineMode = inlineMode;
        ui->spanModeCheckbox->setChecked(inlineMode == 1);
        // Called directly, and its block is in the record on return, so no answer is awaited.
        window->userChangedFeatures();
        EXPECT_EQ(sent.back().features.InlineMode, inlineMode);
    }
}

TEST_F(FeaturesTest, ADeviceWithoutPortControlKeepsItsPortBitsThroughASettingsChange) {
    // W1 holds port bits no widget of this device shows.
    const std::string w1 = "317f0403";
    // The block is put into the device before it is selected, so the window reads these port bits
    // and has to carry them through its own write.
    emulator->control({{"cmd", "set"},
                       {"id", kSfpDevice},
                       {"settings", "08000000" + w1 + "0c000000000000000000000000000000" + "0000000000000000"}});
    select(kSfpDevice);
    // The device's present value is flipped, so the check does not depend on what the block above
    // holds for it.
    const NerivoAPIState keepCrc = readDevice().features.KeepCRC32Field;
    clickAndWait(ui->features_keep_crc_check);
    EXPECT_EQ(readDevice().features.KeepCRC32Field, keepCrc == 1 ? 0 : 1);
    const std::string settings =
        emulator->control({{"cmd", "get"}, {"id", kSfpDevice}})["device"]["settings"].get<std::string>();
    // The settings come as hexadecimal text, two digits a byte. Offset 8 skips the first four
    // bytes, and the next 8 digits are the word that must be unchanged.
    EXPECT_EQ(settings.substr(8, 8), w1);
}

TEST_F(FeaturesTest, TwinBoxesOfTheSfpPageDriveTheSameFields) {
    select(kSfpDevice);
    const DeviceSettings before = readDevice();
    // One click must toggle the field once and carry the first page's box along. If the mirrored
    // box sent a toggle of its own, the field would be back at its old value.
    clickAndWait(ui->loopbackCheckBox2);
    EXPECT_EQ(readDevice().features.Loopback, before.features.Loopback == 1 ? 0 : 1);
    EXPECT_EQ(ui->loopbackCheckBox->isChecked(), ui->loopbackCheckBox2->isChecked());
    clickAndWait(ui->spanModeCheckbox2);
    // Inverse here as well: a checked span box stands for InlineMode 0.
    EXPECT_EQ(readDevice().features.InlineMode, ui->spanModeCheckbox2->isChecked() ? 0 : 1);
    EXPECT_EQ(ui->spanModeCheckbox->isChecked(), ui->spanModeCheckbox2->isChecked());
}

TEST_F(FeaturesTest, TimingControlsToTheirFieldsAndBack) {
    select(kSfpDevice);  // timing
    using TimingField = int32_t NerivoAPIDeviceFeatures::*;
    // A row picks one list item and gives the value the device must then hold in the named field.
    struct ChoiceCase {
        QComboBox* combo;
        int item;
        TimingField field;
        int32_t value;
    };
    // The items of the first list do not follow the values: item 3 writes 0 and item 0 writes 3.
    // The port lists write the item number itself. Row order matters, because every row has to
    // select an item other than the one its list shows.
    const std::vector<ChoiceCase> choices = {
        {ui->timestampInitSourceCB, 1, &NerivoAPIDeviceFeatures::TimeInitSource, 1},
        {ui->timestampInitSourceCB, 2, &NerivoAPIDeviceFeatures::TimeInitSource, 2},
        {ui->timestampInitSourceCB, 3, &NerivoAPIDeviceFeatures::TimeInitSource, 0},
        {ui->timestampInitSourceCB, 0, &NerivoAPIDeviceFeatures::TimeInitSource, 3},
        {ui->TimingPortATStamp, 2, &NerivoAPIDeviceFeatures::PortATimestampMoment, 2},
        {ui->TimingPortATStamp, 1, &NerivoAPIDeviceFeatures::PortATimestampMoment, 1},
        {ui->TimingPortATStamp, 0, &NerivoAPIDeviceFeatures::PortATimestampMoment, 0},
        {ui->TimingPortBTStamp, 1, &NerivoAPIDeviceFeatures::PortBTimestampMoment, 1},
        {ui->TimingPortBTStamp, 0, &NerivoAPIDeviceFeatures::PortBTimestampMoment, 0},
    };
    for (const ChoiceCase& c : choices) {
        SCOPED_TRACE(c.combo->objectName().toStdString() + " item " + std::to_string(c.item));
        // Selecting the current item again emits no change, so no block would go out and the wait
        // below would run into its limit.
        ASSERT_NE(c.combo->currentIndex(), c.item);
        const int before = answers;
        c.combo->setCurrentIndex(c.item);
        ASSERT_TRUE(processEventsUntil([&] { return answers > before; }));
        EXPECT_EQ(readDevice().features.*c.field, c.value);
        // The read-back has redrawn the list by now, so this checks the way from value to item,
        // the reverse of the line above.
        EXPECT_EQ(c.combo->currentIndex(), c.item);
    }
    const std::pair<QCheckBox*, TimingField> boxes[] = {
        {ui->TimingWaitForSync, &NerivoAPIDeviceFeatures::WaitForSync},
        {ui->TimingPPSOutput, &NerivoAPIDeviceFeatures::PPSOutput},
        {ui->forcePPSGenerationCB, &NerivoAPIDeviceFeatures::ForcePPSGeneration},
    };
    for (const auto& [box, field] : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        // The whole block is compared again, so a timing box that disturbs a neighbouring field is
        // noticed.
        DeviceSettings expected = readDevice();
        expected.features.*field = expected.features.*field == 1 ? 0 : 1;
        clickAndWait(box);
        EXPECT_EQ(readDevice(), expected);
        EXPECT_EQ(box->isChecked(), expected.features.*field == 1);
    }

    // Values outside the lists show the first item, and showing sends nothing.
    StatsThreadInfo answer = StatsThreadInfo::forDevice(kSfpDevice);
    // Starts from the settings the window holds, so the three values below are the only difference
    // in this answer.
    answer.features = window->currentFeatures;
    answer.features.TimeInitSource = 7;
    answer.features.PortATimestampMoment = 5;
    answer.features.PortBTimestampMoment = -1;
    for (QComboBox* combo : {ui->timestampInitSourceCB, ui->TimingPortATStamp, ui->TimingPortBTStamp}) {
        // Moves each list away from its first item without sending anything, so that finding item
        // 0 afterwards proves the update set it. The blocker ends with each pass, and the lists
        // signal normally again before the update.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(2);
    }
    sent.clear();
    // Handed straight to the window, so the result is there on return and the device takes no
    // part.
    window->featuresUpdate(answer);
    EXPECT_EQ(ui->timestampInitSourceCB->currentIndex(), 0);
    EXPECT_EQ(ui->TimingPortATStamp->currentIndex(), 0);
    EXPECT_EQ(ui->TimingPortBTStamp->currentIndex(), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(FeaturesTest, ThePpsSliderSendsOnceWhenItHasRested) {
    select(kSfpDevice);  // timing
    sent.clear();
    const int before = answers;
    // Three moves in quick succession stand for a drag. Each must leave the timer running and send
    // nothing.
    for (int value : {-10, -50, -100}) {
        ui->TimingPPSDelay->setValue(value);
        EXPECT_TRUE(window->featuresTimer()->isActive());
        EXPECT_TRUE(sent.empty());
    }
    // The label is in nanoseconds, and 100 steps make 23.28 ns, or 0.2328 ns a step.
    EXPECT_EQ(ui->TimingPPSDelayLabel->text(), "-23.28 ns");
    // Milliseconds: the slider has to rest for one second before its value goes out.
    EXPECT_EQ(window->featuresTimer()->interval(), 1000);
    // An answer while the slider moves leaves it where the user put it.
    StatsThreadInfo answer = StatsThreadInfo::forDevice(kSfpDevice);
    answer.features = window->currentFeatures;
    // Differs from the value under the user's hand, so an update that redrew the slider would be
    // seen.
    answer.features.PPSCompensation = 7;
    window->featuresUpdate(answer);
    EXPECT_EQ(ui->TimingPPSDelay->value(), -100);

    // This wait covers the rest period and the device's answer. The one block sent carries the
    // last position, and -10 and -50 never leave the window.
    ASSERT_TRUE(processEventsUntil([&] { return answers > before; }));
    EXPECT_FALSE(window->featuresTimer()->isActive());
    ASSERT_EQ(sent.size(), 1u);
    // Slider and field have opposite signs: position -100 is sent as 100 and shown as -100 again.
    EXPECT_EQ(sent.front().features.PPSCompensation, 100);
    EXPECT_EQ(readDevice().features.PPSCompensation, 100);
    EXPECT_EQ(ui->TimingPPSDelay->value(), -100);
}

TEST_F(FeaturesTest, TheSlicingLengthSendsEveryStepAndFollowsSlicing) {
    select(kSfpDevice);  // slicing length
    QSpinBox* length = ui->features_packet_slicing_length;
    EXPECT_FALSE(length->isHidden());
    // Brings slicing to off whatever the device starts with, so that the next click turns it on.
    if (ui->features_packet_slicing_check->isChecked()) {
        clickAndWait(ui->features_packet_slicing_check);
    }
    EXPECT_FALSE(length->isEnabled());
    clickAndWait(ui->features_packet_slicing_check);
    EXPECT_TRUE(length->isEnabled());

    // The clicks above have sent blocks of their own, which must not count as steps.
    sent.clear();
    const int before = answers;
    const int first = length->value();
    // Unlike the slider there is no delay: after each step the record has one more block, with
    // first + 1, first + 2 and first + 3.
    for (int step = 1; step <= 3; ++step) {
        length->stepUp();
        ASSERT_EQ(sent.size(), size_t(step));
        EXPECT_EQ(sent.back().features.SlicingLength, first + step);
    }
    // Waits for all three answers, so that the length is not checked while a read-back of an
    // earlier step is still to come.
    ASSERT_TRUE(processEventsUntil([&] { return answers >= before + 3; }));
    EXPECT_EQ(readDevice().features.SlicingLength, first + 3);
    EXPECT_EQ(length->value(), first + 3);

    // A type without the length hides it and shows 0.
    select(kRj45Device);
    EXPECT_TRUE(length->isHidden());
    EXPECT_FALSE(length->isEnabled());
    EXPECT_EQ(length->value(), 0);
}

TEST_F(FeaturesTest, FieldsWithoutWidgetsGoBackAsRead) {
    NerivoAPIDeviceFeatures features{};
    // Read first and then written back with three changes, so the rest of the device's settings
    // stays as it is.
    ASSERT_EQ(NerivoAPIGetDeviceFeatures(static_cast<uint32_t>(kSfpDevice), &features), 0);
    features.SyncTimestamps = 1;
    features.StatisticsOnly = 1;
    features.HWFirmwareId = 1;
    ASSERT_EQ(NerivoAPISetDeviceFeatures(static_cast<uint32_t>(kSfpDevice), &features), 0);
    // Selected after the write, so the window reads the three fields that have no widget.
    select(kSfpDevice);
    clickAndWait(ui->features_transmit_crc_check);
    const NerivoAPIDeviceFeatures after = readDevice().features;
    EXPECT_EQ(after.SyncTimestamps, 1);
    EXPECT_EQ(after.StatisticsOnly, 1);
    EXPECT_EQ(after.HWFirmwareId, 1);
    // Shows that a block was really written. Without it the test would also pass if the click had
    // done nothing.
    EXPECT_NE(after.TransmitCrcErrors, features.TransmitCrcErrors);
}

TEST_F(FeaturesTest, WithoutADeviceNothingIsSentButDefaultsStillSetTheBoxes) {
    // Records the message boxes asked for while it exists, so the empty list at the end shows that
    // none came up.
    ScriptedPrompts prompts;
    select(kRj45Device);
    // Both boxes are set against the defaults, which clear master and check 10 half, so that
    // loading the defaults has a visible effect.
    ui->portAMaster->setChecked(true);
    ui->portB10H->setChecked(false);
    // A handle of -1 stands for no device, and the slots below must then send nothing.
    window->currentHandle = -1;
    int other = 0;
    // Counts the three other signals together, as none of them may fire.
    for (auto signal : {&MainWindow::signal_save_features, &MainWindow::signal_restart_device,
                        &MainWindow::signal_set_hw_firmware}) {
        QObject::connect(window.get(), signal, window.get(), [&](StatsThreadInfo) { ++other; });
    }
    // Changing the boxes above may have sent blocks while the device was still selected.
    sent.clear();
    window->userChangedFeatures();
    window->userSaveFeatures();
    window->slot_restart_device();
    window->slot_set_fw();
    window->slot_load_network_default();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(ui->portAMaster->isChecked());
    EXPECT_TRUE(ui->portB10H->isChecked());
}

TEST_F(FeaturesTest, AnAnswerForAnotherDeviceChangesNothing) {
    select(kRj45Device);
    const bool shown = ui->features_keep_crc_check->isChecked();
    StatsThreadInfo other = StatsThreadInfo::forDevice(kSfpDevice);
    // The opposite of what is shown, so the box would flip if the window took the answer without
    // comparing handles.
    other.features.KeepCRC32Field = shown ? 0 : 1;
    window->featuresUpdate(other);
    EXPECT_EQ(ui->features_keep_crc_check->isChecked(), shown);
}

TEST_F(FeaturesTest, DefaultSaveAndRestartReachTheDeviceInOrder) {
    ScriptedPrompts prompts;
    select(kRj45Device);
    clickAndWait(ui->portAMaster);
    // Moves a port B box off its default as well, so the defaults have something to restore on
    // both ports.
    ui->portB10H->setChecked(false);
    emulator->mark();
    clickAndWait(ui->network_default_button);
    const DeviceSettings defaults = readDevice();
    // The same defaults must hold for both ports, though one box was changed on each.
    for (const NerivoAPIPortSpeed& port : {defaults.ports.portA, defaults.ports.portB}) {
        EXPECT_EQ(port.master, 0);
        EXPECT_EQ(port.force_master_slave, 0);
        EXPECT_EQ(port._10tx_hd, 1);
        EXPECT_EQ(port.auto_negotiation, 1);
    }
    EXPECT_FALSE(ui->loopbackCheckBox->isChecked());

    // Marked again, so that the log compared at the end begins with the save and leaves out the
    // write of the defaults.
    emulator->mark();
    ui->features_save_btn->click();
    // The message appears once the save has been answered, so the restart below cannot overtake
    // it.
    ASSERT_TRUE(processEventsUntil([&] { return !prompts.asked.empty(); }));
    EXPECT_EQ(prompts.asked.back().title, "Save Configuration");
    EXPECT_EQ(prompts.asked.back().text, "Configuration has been saved on the Nerivo device.");
    EXPECT_FALSE(ui->features_save_btn->isEnabled());
    EXPECT_FALSE(ui->TimingSave->isEnabled());
    EXPECT_TRUE(ui->features_save_btn2->isEnabled());
    EXPECT_TRUE(ui->features_save_btn3->isEnabled());
    ui->restart_device_btn->setEnabled(true);  // as selecting a device with settings does
    ui->restart_device_btn->click();
    // The request is looked for in the emulator's log, since only that shows it reached the
    // device.
    ASSERT_TRUE(processEventsUntil([&] { return emulator->requests(code::RestartDevice).size() == 1; }));
    const std::vector<uint32_t> codes = codesSinceMark();
    // The comparison is exact: a settings write between save and restart would fail it.
    EXPECT_EQ(codes, (std::vector<uint32_t>{code::SaveSettings, code::RestartDevice}));
}

TEST_F(FeaturesTest, AFailedSaveSaysSoAndLeavesTheSaveButtonsEnabled) {
    ScriptedPrompts prompts;
    select(kRj45Device);
    clickAndWait(ui->features_keep_crc_check);
    // Set after the click has been answered, so the fault meets the save and not the change before
    // it.
    emulator->control({{"cmd", "fault"}, {"id", kRj45Device}, {"code", code::SaveSettings}, {"kind", "fail"}});
    ui->features_save_btn2->click();
    ASSERT_TRUE(processEventsUntil([&] { return !prompts.asked.empty(); }));
    EXPECT_EQ(prompts.asked.back().text, "Configuration could not be saved on the Nerivo device.");
    for (QPushButton* save : {ui->features_save_btn, ui->features_save_btn2, ui->features_save_btn3, ui->TimingSave}) {
        EXPECT_TRUE(save->isEnabled());
    }
}

TEST_F(FeaturesTest, HardwareFirmwareChoiceSetsSavesAndRestartsOrGivesTheButtonBack) {
    select(kSfpDevice);
    ASSERT_FALSE(ui->FirmwareSelection->isHidden());
    // The test supplies its own items. The number stored with each is the firmware id, so choosing
    // the second must end as HWFirmwareId 1.
    ui->FirmwareSelectionCB->clear();
    ui->FirmwareSelectionCB->addItem("first", 0);
    ui->FirmwareSelectionCB->addItem("second", 1);
    ui->FirmwareSelectionCB->setCurrentIndex(1);

    struct StepCase {
        const char* name;
        uint32_t faultCode;  // 0: none
    };
    // The faults follow the order in which the choice works: read, write, save. The pass without a
    // fault comes last, because it changes the firmware id and restarts the device. It also needs
    // the earlier faults to be used up.
    const std::vector<StepCase> cases = {
        {"read", code::ReadSettings}, {"write", code::WriteSettings}, {"save", code::SaveSettings}, {"none", 0}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each pass, so a message of the previous one cannot end the wait.
        ScriptedPrompts prompts;
        if (c.faultCode != 0) {
            emulator->control({{"cmd", "fault"}, {"id", kSfpDevice}, {"code", c.faultCode}, {"kind", "fail"}});
        }
        emulator->mark();
        ui->FirmwareSelectionBT->click();
        // Locked as soon as it is clicked, before any answer, so a second choice cannot start
        // while one is running.
        EXPECT_FALSE(ui->FirmwareSelectionBT->isEnabled());
        if (c.faultCode != 0) {
            ASSERT_TRUE(processEventsUntil([&] { return !prompts.asked.empty(); }));
            // The library's text of the failing call follows the colon, in
            // the box and in the log.
            const QString prefix = "Hardware firmware could not be selected: ";
            const QString& shown = prompts.asked.back().text;
            ASSERT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
            const QString result = shown.mid(prefix.size());
            EXPECT_FALSE(result.isEmpty());
            // Lets the log line reach its text box before the last line is read.
            QCoreApplication::processEvents();
            const QString logged = ui->log_ambrel_txt->toPlainText().split('\n').last();
            EXPECT_TRUE(logged.contains("ERROR")) << logged.toStdString();
            EXPECT_TRUE(logged.endsWith("Hardware firmware selection failed: " + result)) << logged.toStdString();
            EXPECT_TRUE(ui->FirmwareSelectionBT->isEnabled());
            // A step that failed must end the sequence, so no restart may follow.
            EXPECT_TRUE(emulator->requests(code::RestartDevice).empty());
            continue;
        }
        ASSERT_TRUE(processEventsUntil([&] { return emulator->requests(code::RestartDevice).size() == 1; }));
        EXPECT_TRUE(prompts.asked.empty());
        NerivoAPIDeviceFeatures features{};
        ASSERT_EQ(NerivoAPIGetDeviceFeatures(static_cast<uint32_t>(kSfpDevice), &features), 0);
        EXPECT_EQ(features.HWFirmwareId, 1);
        std::vector<uint32_t> codes = codesSinceMark();
        // Reads are left out, because the choice reads the settings before writing and the check
        // above reads them too. What remains must be exactly write, save, restart.
        codes.erase(std::remove(codes.begin(), codes.end(), code::ReadSettings), codes.end());
        EXPECT_EQ(codes, (std::vector<uint32_t>{code::WriteSettings, code::SaveSettings, code::RestartDevice}));
    }
}

}  // namespace
