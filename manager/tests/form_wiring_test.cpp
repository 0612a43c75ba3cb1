// What a user action on the first six pages runs: each click one call of its
// slot; changes from code run nothing, except the chart resolution's.

#include "form_inventory.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

using form_inventory::FormPagesTest;
using form_inventory::SenderCase;

namespace {

// Lists the clickable senders with the slot each should run: 13 by name, the rest collected from
// their group boxes. It reads the form's pointers, so the form must already be built.
std::vector<SenderCase> senders(Ui_MainWindow& ui) {
    std::vector<SenderCase> cases = {
        {ui.conters_clear_all_btn, "counters_reset"},
        {ui.conters_clear_a_btn, "counters_resetA"},
        {ui.conters_clear_b_btn, "counters_resetB"},
        {ui.graphs_clear_btn, "graphs_clear"},
        {ui.graphs_ps_radio, "graphs_display"},
        {ui.graphs_per_radio, "graphs_display"},
        {ui.log_clear_btn, "on_log_clear_btn_clicked"},
        {ui.spanModeCheckbox, "userChangedFeatures"},
        {ui.loopbackCheckBox, "userChangedFeatures"},
        {ui.features_save_btn2, "userSaveFeatures"},
        {ui.spanModeCheckbox2, "userChangedFeatures"},
        {ui.loopbackCheckBox2, "userChangedFeatures"},
        {ui.features_save_btn3, "userSaveFeatures"},
    };
    // Collected by search, so a new check box in the group joins the list by itself and is noticed
    // by the count in the next test.
    for (QCheckBox* series : ui.groupBox_4->findChildren<QCheckBox*>()) cases.push_back({series, "graphs_display"});
    for (QGroupBox* port : {ui.groupBox_12, ui.groupBox_13}) {
        for (QCheckBox* box : port->findChildren<QCheckBox*>()) cases.push_back({box, "userChangedFeatures"});
    }
    return cases;
}

TEST_F(FormPagesTest, EachClickRunsItsSlotOnce) {
    const std::vector<SenderCase> cases = senders(ui);
    // Guards against a search that finds too few boxes, which would let the loop pass without
    // testing them: 13 named senders, 18 series boxes and 20 port boxes.
    EXPECT_EQ(cases.size(), 13u + 18u + 20u);
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.sender->objectName().toStdString());
        window.calls.clear();
        c.sender->click();
        // The two checks belong together: the expected slot ran once, and the total shows that
        // nothing else ran beside it.
        EXPECT_EQ(window.callsOf(c.slot), 1);
        EXPECT_EQ(window.totalCalls(), 1);
    }
}

// setChecked emits toggled but not clicked, so a slot wired to toggled would be caught here. Two
// passes change the boxes in both directions.
TEST_F(FormPagesTest, ChecksFromCodeRunNothing) {
    for (int pass = 0; pass < 2; ++pass) {
        for (const SenderCase& c : senders(ui)) {
            if (c.sender->isCheckable()) c.sender->setChecked(!c.sender->isChecked());
        }
    }
    EXPECT_EQ(window.totalCalls(), 0);
}

TEST_F(FormPagesTest, ResolutionFromCodeRedrawsOnce) {
    ui.graphs_resolution_dropdown->setCurrentIndex(2);
    EXPECT_EQ(window.callsOf("graphs_display"), 1);
    // Choosing the index that is already current is no change, so the box emits nothing and the
    // total stays at one.
    ui.graphs_resolution_dropdown->setCurrentIndex(2);
    EXPECT_EQ(window.totalCalls(), 1);
}

// The form must leave this button unconnected, so its click reaches neither
// slot_load_network_default nor another recorded slot.
TEST_F(FormPagesTest, DefaultButtonIsNotTheFormsToConnect) {
    ui.network_default_button->click();
    EXPECT_EQ(window.callsOf("slot_load_network_default"), 0);
    EXPECT_EQ(window.totalCalls(), 0);
}

// The by-name binding searches the whole window: no custom panel may carry an
// object named like one of the binding's senders.
TEST_F(FormPagesTest, ByNameSendersAreUniqueInTheWindow) {
    const char* senders[] = {"log_clear_btn",        "enableSimpleFiltersCB", "setSimpleFiltersBT",
                             "saveSimpleFiltersBT",  "enableFiltersCheckBox", "setFiltersButton",
                             "saveFiltersButton",    "TimingSetSNTPTime",     "TimingSetGPSTime",
                             "capture_start_btn",    "maxCacheSizeTrackBar"};
    for (const char* name : senders) {
        // A name may be absent from this window, but two objects with it would leave the binding
        // to pick one of them. The log's clear button must be there exactly once.
        EXPECT_LE(window.findChildren<QObject*>(name).size(), 1) << name;
    }
    EXPECT_EQ(window.findChildren<QObject*>("log_clear_btn").size(), 1);
}

}  // namespace
