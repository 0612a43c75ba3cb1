// What a user action on the filters, timing, features and capture pages
// runs on a window whose slots count their calls; what changes from code run;
// the suite and logs pages reach no slot; and the whole form's connections.

#include "context_translator.h"
#include "form_inventory.h"
#include "manager_rig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMetaMethod>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using form_inventory::FormPagesTest;
using form_inventory::SenderCase;

namespace {

// Pairs each button with the one slot its click should run. Several share userChangedFeatures, so
// a test has to clear the recorded calls between entries to tell them apart.
std::vector<SenderCase> senders(Ui_MainWindow& ui) {
    return {
        {ui.enableSimpleFiltersCB, "on_enableSimpleFiltersCB_toggled"},
        {ui.setSimpleFiltersBT, "on_setSimpleFiltersBT_clicked"},
        {ui.saveSimpleFiltersBT, "on_saveSimpleFiltersBT_clicked"},
        {ui.enableFiltersCheckBox, "on_enableFiltersCheckBox_toggled"},
        {ui.setFiltersButton, "on_setFiltersButton_clicked"},
        {ui.saveFiltersButton, "on_saveFiltersButton_clicked"},
        {ui.TimingWaitForSync, "userChangedFeatures"},
        {ui.TimingPPSOutput, "userChangedFeatures"},
        {ui.forcePPSGenerationCB, "userChangedFeatures"},
        {ui.TimingSave, "userSaveFeatures"},
        {ui.TimingSetSNTPTime, "on_TimingSetSNTPTime_clicked"},
        {ui.TimingSetGPSTime, "on_TimingSetGPSTime_clicked"},
        {ui.features_disable_porta_check, "userChangedFeatures"},
        {ui.features_keep_crc_check, "userChangedFeatures"},
        {ui.features_disable_portb_check, "userChangedFeatures"},
        {ui.features_packet_slicing_check, "userChangedFeatures"},
        {ui.features_transmit_crc_check, "userChangedFeatures"},
        {ui.features_timestamps_check, "userChangedFeatures"},
        {ui.features_flash_btn, "userStartUpdate"},
        {ui.features_save_btn, "userSaveFeatures"},
        {ui.pushButton_2, "slot_SelectFirmware"},
        {ui.restart_device_btn, "slot_restart_device"},
        {ui.capture_start_btn, "on_capture_start_btn_clicked"},
    };
}

// The two counts work together: the first shows that the expected slot ran once, the second that
// no other slot ran beside it.
TEST_F(FormPagesTest, EachClickOnTheSettingsPagesRunsItsSlotOnce) {
    for (const SenderCase& c : senders(ui)) {
        SCOPED_TRACE(c.sender->objectName().toStdString());
        // click() does nothing on a disabled button, so the count would stay at 0.
        c.sender->setEnabled(true);  // Save and Restart start disabled
        // Enabling comes before this, so the counts cover the click alone.
        window.calls.clear();
        // On a check box click() also flips the state, so the boxes wired through toggled(bool)
        // run their slot here as well.
        c.sender->click();
        EXPECT_EQ(window.callsOf(c.slot), 1);
        EXPECT_EQ(window.totalCalls(), 1);
    }
}

// Only the value and index signals, and the filter boxes' toggled(bool),
// reach slots when code changes a widget.
TEST_F(FormPagesTest, ChangesFromCodeReachOnlyValueIndexAndToggleSlots) {
    struct ChangeCase {
        const char* name;
        // Run later, one at a time, so the change happens after the recorded calls have been
        // cleared.
        std::function<void()> change;
        const char* slot;  // nullptr: no slot runs
    };
    // The order matters, because the cases share one window and Qt signals only a real change. The
    // simple filter must be switched on before it can be switched off, and "same state again" is
    // silent only because the case before it already checked that box.
    const ChangeCase cases[] = {
        {"PPS delay", [&] { ui.TimingPPSDelay->setValue(-10); }, "timingPPSDelayChanged"},
        {"init source", [&] { ui.timestampInitSourceCB->setCurrentIndex(2); }, "userChangedFeatures"},
        {"port A moment", [&] { ui.TimingPortATStamp->setCurrentIndex(1); }, "userChangedFeatures"},
        {"port B moment", [&] { ui.TimingPortBTStamp->setCurrentIndex(2); }, "userChangedFeatures"},
        {"slicing length", [&] { ui.features_packet_slicing_length->setValue(128); }, "userChangedFeatures"},
        {"cache size", [&] { ui.maxCacheSizeTrackBar->setValue(2048); }, "on_maxCacheSizeTrackBar_valueChanged"},
        {"simple filter on", [&] { ui.enableSimpleFiltersCB->setChecked(true); }, "on_enableSimpleFiltersCB_toggled"},
        {"simple filter off", [&] { ui.enableSimpleFiltersCB->setChecked(false); }, "on_enableSimpleFiltersCB_toggled"},
        {"pattern filter on", [&] { ui.enableFiltersCheckBox->setChecked(true); }, "on_enableFiltersCheckBox_toggled"},
        {"same state again", [&] { ui.enableFiltersCheckBox->setChecked(true); }, nullptr},
        {"time unit", [&] { ui.timeValuesSelectioncomboBox->setCurrentIndex(2); }, nullptr},
        {"size unit", [&] { ui.sizeValuesSelectioncomboBox->setCurrentIndex(1); }, nullptr},
        {"duration", [&] { ui.capture_duration->setValue(60); }, nullptr},
        {"file count", [&] { ui.capture_count->setValue(3); }, nullptr},
        {"firmware path", [&] { ui.features_firmware_file->setText("/tmp/x.img"); }, nullptr},
        {"capture file", [&] { ui.capture_filename->setText("/tmp/x.pcapng"); }, nullptr},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        window.calls.clear();
        c.change();
        // A case without a slot expects 0, which also catches a slot wired to a widget that should
        // be silent.
        EXPECT_EQ(window.totalCalls(), c.slot != nullptr ? 1 : 0);
        if (c.slot != nullptr) {
            EXPECT_EQ(window.callsOf(c.slot), 1);
        }
    }
    // Check states set from code: clicked() stays silent.
    window.calls.clear();
    // The filters page is not in this list, because its two enable boxes are wired through
    // toggled(bool), which does fire when code changes the state.
    for (QWidget* page : {ui.timingTab, ui.featuresTab, ui.captureTab}) {
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            // Each box is set to the opposite of its state, since setting the state it already has
            // would prove nothing.
            if (button->isCheckable()) button->setChecked(!button->isChecked());
        }
    }
    // One total for the three pages, so a failure does not tell which button caused it.
    EXPECT_EQ(window.totalCalls(), 0);
}

// Buttons, combo boxes, line edits and tool boxes are each driven in turn, and the calls are
// counted once at the end over both pages.
TEST_F(FormPagesTest, SuiteAndLogsPagesReachNoSlot) {
    for (QWidget* page : {ui.ambrel_tab, ui.tab_log_ambrel}) {
        SCOPED_TRACE(page->objectName().toStdString());
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) button->click();
        for (QComboBox* box : page->findChildren<QComboBox*>()) {
            // An added item gives even an empty box something to select. A box of 5 items then has
            // 6, and index 5 is chosen, which differs from whatever was selected before.
            box->addItem("extra");
            box->setCurrentIndex(box->count() - 1);
        }
        for (QLineEdit* edit : page->findChildren<QLineEdit*>()) edit->setText("typed");
        for (QToolBox* tools : page->findChildren<QToolBox*>()) tools->setCurrentIndex(0);
    }
    EXPECT_EQ(window.totalCalls(), 0);
}

// Qt runs the receivers of a signal in the order they were connected. The form connects its slots
// in SetUp, so a receiver added here should find the slot's call already counted.
TEST_F(FormPagesTest, ByNameCaptureSlotsRunBeforeLaterReceivers) {
    // The start value -1 tells a receiver that never ran apart from one that ran before the slot,
    // which would store 0.
    int byNameCallsSeen = -1;
    QObject::connect(ui.capture_start_btn, &QPushButton::clicked,
                     [&] { byNameCallsSeen = window.callsOf("on_capture_start_btn_clicked"); });
    int trackBarCallsSeen = -1;
    QObject::connect(ui.maxCacheSizeTrackBar, &QSlider::valueChanged,
                     [&] { trackBarCallsSeen = window.callsOf("on_maxCacheSizeTrackBar_valueChanged"); });
    ui.capture_start_btn->click();
    // The value has to differ from the current one, or valueChanged would not be emitted.
    ui.maxCacheSizeTrackBar->setValue(10);
    EXPECT_EQ(byNameCallsSeen, 1);
    EXPECT_EQ(trackBarCallsSeen, 1);
}

TEST_F(FormPagesTest, ClickOnTheTimingChartResetsItsGraph) {
    // The chart gets its real size only once its page is current and the window has been shown and
    // laid out, hence the wait for events.
    ui.tabWidget->setCurrentWidget(ui.timingTab);
    window.show();
    manager_testing::processEventsFor(std::chrono::milliseconds(50));
    QWidget* chart = ui.TimingChart;
    // Without a usable size the center and the points a few pixels from it would mean little, so
    // the test stops here.
    ASSERT_GT(chart->width(), 10);
    const QPoint press = chart->rect().center();
    // Delivers one mouse event straight to the chart. sendEvent() returns after the event has been
    // handled, so the event can live on the stack and the calls can be counted right away.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        // On release the button no longer counts as held, though the event still names it as the
        // one that changed.
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, chart->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(chart, &event);
    };
    struct ClickCase {
        const char* name;
        // Where the button is let go; the press is at the center in each case.
        QPoint release;
        Qt::MouseButton button;
        int resets;
    };
    // The distance is the sum of both offsets: (2, 2) gives 4 and still counts as a click, while
    // (3, 2) gives 5 and does not. Measured in a straight line they would be about 2.8 and 3.6.
    const ClickCase cases[] = {
        {"in place", press, Qt::LeftButton, 1},
        {"4 pixels away", press + QPoint(2, 2), Qt::LeftButton, 1},
        {"5 pixels away", press + QPoint(3, 2), Qt::LeftButton, 0},
        {"right button", press, Qt::RightButton, 0},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        window.calls.clear();
        // Both halves are needed, as the outcome depends on how far the release is from the press.
        send(QEvent::MouseButtonPress, press, c.button);
        send(QEvent::MouseButtonRelease, c.release, c.button);
        EXPECT_EQ(window.callsOf("slot_timing_graph_reset"), c.resets);
        // Also shows that the rejected cases run no other slot instead.
        EXPECT_EQ(window.totalCalls(), c.resets);
    }
}

// The prefix marks each text that went through translation, so the plain "Model" shows that this
// header is set without it.
TEST_F(FormPagesTest, DeviceTableHeadersFollowTheTranslatorExceptModel) {
    manager_testing::ContextTranslator own("MainWindow");
    QCoreApplication::installTranslator(&own);
    ui.retranslateUi(&window);
    // Removed before the texts are read, which works because the items keep what retranslateUi
    // stored.
    QCoreApplication::removeTranslator(&own);
    QStringList headers;
    for (int column = 0; column < 4; ++column) {
        headers << ui.tableDevicesCapturingStatus->horizontalHeaderItem(column)->text();
    }
    EXPECT_EQ(headers, (QStringList{"T:Alias", "Model", "T:MAC", "T:Capturing"}));
    // The source text starts with a space, which is kept after the prefix.
    EXPECT_EQ(ui.AmbrelStart->text(), "T: Run!");
    EXPECT_EQ(ui.tabWidget->tabText(10), "T:Ambrel");
}

TEST_F(FormPagesTest, SecondRetranslationResetsTheBoxesAndPlaceholders) {
    // Each box is moved off index 0 first, so that finding 0 afterwards proves a reset and not an
    // untouched box.
    ui.timestampInitSourceCB->setCurrentIndex(3);
    ui.TimingPortATStamp->setCurrentIndex(2);
    ui.TimingPortBTStamp->setCurrentIndex(1);
    ui.timeValuesSelectioncomboBox->setCurrentIndex(2);
    ui.sizeValuesSelectioncomboBox->setCurrentIndex(1);
    ui.AmbrelModeComboBox->setCurrentIndex(4);
    ui.capture_written_label->setText("12 MBytes");
    ui.maxCacheSizeLabel->setText("2.00 GBytes");
    ui.device_status_model_label->setText("Some model");
    ui.GPSSats->setText("GPS : 7");
    ui.https_ambrel_checkbox->setChecked(false);
    ui.TimingPPSDelay->setValue(-100);
    // The changes above run slots themselves, so the calls are cleared to count only those made by
    // retranslating.
    window.calls.clear();

    ui.retranslateUi(&window);

    for (QComboBox* box : {ui.timestampInitSourceCB, ui.TimingPortATStamp, ui.TimingPortBTStamp,
                           ui.timeValuesSelectioncomboBox, ui.sizeValuesSelectioncomboBox, ui.AmbrelModeComboBox}) {
        EXPECT_EQ(box->currentIndex(), 0) << box->objectName().toStdString();
    }
    // The counts show that the items were replaced: refilling without emptying first would leave 8
    // here and 10 in the next box.
    EXPECT_EQ(ui.timestampInitSourceCB->count(), 4);
    EXPECT_EQ(ui.AmbrelModeComboBox->count(), 5);
    // Each timing box empties (index -1), then refills (index 0): two calls each.
    EXPECT_EQ(window.callsOf("userChangedFeatures"), 6);
    // The other boxes reach nothing (the charts page's resolution box redraws).
    EXPECT_EQ(window.totalCalls() - window.callsOf("graphs_display"), 6);
    // Retranslating overwrites texts set at run time with the form's placeholders, so code that
    // retranslates a live window has to set these labels again.
    EXPECT_EQ(ui.capture_written_label->text(), "0 Bytes");
    EXPECT_EQ(ui.maxCacheSizeLabel->text(), "xx MBytes");
    EXPECT_EQ(ui.device_status_model_label->text(), "Disconnected");
    // Only the start is compared, because the text goes on after the line break.
    EXPECT_TRUE(ui.GPSSats->text().startsWith("GPS : XXX GLONASS : XXX\n"));
    // States are not texts: untouched.
    EXPECT_FALSE(ui.https_ambrel_checkbox->isChecked());
    // Neither the check state nor the value changed, and the totals above show that no slot was
    // run for them.
    EXPECT_EQ(ui.TimingPPSDelay->value(), -100);
}

// Counts the connections whose receiver is the window, for each sender and
// signal, by disconnecting them.
class ReceiverPeek : public QObject {
public:
    using QObject::receivers;
};

// Returns how many connections from sender to receiver it removed. Calling it a second time for
// the same pair gives 0, so it measures by taking the wiring apart.
int disconnectAllFrom(QObject* sender, QObject* receiver) {
    // receivers() is protected in QObject. Naming it through ReceiverPeek gives access, yet the
    // pointer still belongs to QObject, so it can be used on a sender of another class.
    int (QObject::*countReceivers)(const char*) const = &ReceiverPeek::receivers;
    int removed = 0;
    const QMetaObject* meta = sender->metaObject();
    // methodCount() includes inherited methods, so signals of the base classes are covered too.
    for (int index = 0; index < meta->methodCount(); ++index) {
        QMetaMethod method = meta->method(index);
        if (method.methodType() != QMetaMethod::Signal) continue;
        // The leading "2" is what the SIGNAL() macro puts before a signature, and receivers()
        // expects that form.
        const QByteArray signal = "2" + method.methodSignature();
        // Counts connections to other receivers as well, so this number alone is not the answer.
        int before = (sender->*countReceivers)(signal.constData());
        if (before == 0) continue;
        // The empty method stands for whichever slots of the receiver are connected to this
        // signal.
        QObject::disconnect(sender, method, receiver, QMetaMethod());
        // The difference leaves only what was just removed: with 3 connections, one of them to the
        // window, it is 3 - 2 = 1.
        removed += before - (sender->*countReceivers)(signal.constData());
    }
    return removed;
}

TEST_F(FormPagesTest, WholeFormMakesSeventyOneConnectionsAndElevenByName) {
    struct ByName {
        QObject* sender;
        const char* signal;
        const char* slot;
    };
    // Full signatures with parameter types, because the string form of disconnect() matches a
    // connection by them.
    const ByName byName[] = {
        {ui.log_clear_btn, "clicked()", "on_log_clear_btn_clicked()"},
        {ui.enableSimpleFiltersCB, "toggled(bool)", "on_enableSimpleFiltersCB_toggled(bool)"},
        {ui.setSimpleFiltersBT, "clicked()", "on_setSimpleFiltersBT_clicked()"},
        {ui.saveSimpleFiltersBT, "clicked()", "on_saveSimpleFiltersBT_clicked()"},
        {ui.enableFiltersCheckBox, "toggled(bool)", "on_enableFiltersCheckBox_toggled(bool)"},
        {ui.setFiltersButton, "clicked()", "on_setFiltersButton_clicked()"},
        {ui.saveFiltersButton, "clicked()", "on_saveFiltersButton_clicked()"},
        {ui.TimingSetSNTPTime, "clicked()", "on_TimingSetSNTPTime_clicked()"},
        {ui.TimingSetGPSTime, "clicked()", "on_TimingSetGPSTime_clicked()"},
        {ui.capture_start_btn, "clicked()", "on_capture_start_btn_clicked()"},
        {ui.maxCacheSizeTrackBar, "valueChanged(int)", "on_maxCacheSizeTrackBar_valueChanged(int)"},
    };
    // Connections made by name are removed first, so that the count further down no longer
    // includes them.
    int bound = 0;
    for (const ByName& c : byName) {
        // The codes "2" and "1" are those of the SIGNAL() and SLOT() macros.
        const QByteArray signal = QByteArray("2") + c.signal;
        const QByteArray slot = QByteArray("1") + c.slot;
        // disconnect() returns true only if something was connected, so each pair found adds 1.
        bound += QObject::disconnect(c.sender, signal.constData(), &window, slot.constData()) ? 1 : 0;
    }
    EXPECT_EQ(bound, 11);

    // findChildren() does not return the window itself, so its own signals are handled separately
    // before those of its descendants.
    int explicitConnections = disconnectAllFrom(&window, &window);
    for (QObject* object : window.findChildren<QObject*>()) explicitConnections += disconnectAllFrom(object, &window);
    // Together with the eleven removed before, that makes 82 connections to the window. A new
    // connection in the form changes one of the two numbers, depending on how it is made.
    EXPECT_EQ(explicitConnections, 71);
}

}  // namespace
