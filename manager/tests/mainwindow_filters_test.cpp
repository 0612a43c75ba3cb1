// The filters page against the emulator: what Set, Save and the switches
// send, in which order and with what content, and what an answer shows.

#include "device/statsthread.h"
#include "emulator_process.h"
#include "manager_rig.h"
#include "request_codes.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "widgets/filtercontrol.h"
#include "widgets/simplefiltercontrol.h"
#include "window/mainwindow.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

using manager_testing::processEventsFor;
using manager_testing::processEventsUntil;
using manager_testing::ScriptedPrompts;
using nerivo::testing::EmulatorProcess;
using namespace nerivo::detail;

namespace {

// The second default device has the packet filters.
constexpr int64_t kDevice = 2;

// Every test gets its own emulator process and window, so filters left on the device by one test
// can't reach the next. A test marks the emulator's record, acts on the widgets, waits with seen()
// for the requests, then reads the device back to check the content.
class FiltersPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        emulator = std::make_unique<EmulatorProcess>();
        window = std::make_unique<MainWindow>();
        // The worker may announce the devices before a connection made here
        // could count them: the selector's list is the record.
        ASSERT_TRUE(processEventsUntil([&] { return window->deviceSelector->count() >= 2; }));
        ui = window->form();
        // Aims the page at the filter device directly, without going through the selector. The
        // mark that follows drops the start-up traffic, so a test's first seen() counts from here.
        window->currentHandle = kDevice;
        emulator->mark();
    }
    // The window goes first, while the emulator it talks to still runs. Resetting it here also
    // destroys it before prompts, which plain member destruction would take down earlier, being
    // declared last.
    void TearDown() override {
        window.reset();
        emulator.reset();
    }

    // The filter requests the device saw since the last mark.
    std::vector<uint32_t> filterRequests() const {
        // Other requests may be recorded in between, so only these six codes count towards the
        // expected order.
        static const std::set<uint32_t> filterCodes{code::ReadPacketFilter, code::WritePacketFilter,
                                                     code::SavePacketFilter, code::ReadDpiFilter,
                                                     code::WriteDpiFilter,   code::SaveDpiFilter};
        std::vector<uint32_t> codes;
        for (const auto& entry : emulator->requests()) {
            uint32_t requestCode = entry["code"].get<uint32_t>();
            if (filterCodes.count(requestCode) != 0) {
                EXPECT_EQ(entry["id"].get<int64_t>(), kDevice);
                EXPECT_FALSE(entry["failed"].get<bool>());
                codes.push_back(requestCode);
            }
        }
        return codes;
    }

    // Waits until enough requests have arrived, then compares the whole list, so order and extras
    // matter too. Only a missing request returns false and stops the caller's ASSERT; a wrong
    // order or an extra one is recorded as a failure and the test goes on. The list runs from the
    // last mark(), so steps without a mark between them add up.
    bool seen(const std::vector<uint32_t>& expected) {
        bool arrived = processEventsUntil([&] { return filterRequests().size() >= expected.size(); });
        processEventsFor(std::chrono::milliseconds(100));  // and nothing more
        EXPECT_EQ(filterRequests(), expected);
        return arrived;
    }

    // Reads through the API rather than from the widgets. Tests call this after seen() and before
    // the next mark(), so a read made here is not counted among the window's requests.
    SimpleFilter deviceSimpleFilter() const {
        SimpleFilter filter{};
        EXPECT_EQ(NerivoAPIGetPacketFilter(kDevice, &filter), 0);
        return filter;
    }
    NerivoAPIDpiFilter deviceDpiFilter() const {
        NerivoAPIDpiFilter filter{};
        EXPECT_EQ(NerivoAPIGetDpiFilter(kDevice, &filter), 0);
        return filter;
    }

    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    // mark() does not clear what was asked: the list grows through the whole test.
    ScriptedPrompts prompts;
};

SimpleFilter sourceIpFilter() {
    SimpleFilter filter{};
    filter.flags = 0x50;  // source IP and source port
    filter.ip2[3] = 192;
    filter.ip2[2] = 168;
    filter.port2 = 8080;
    // Bits 2 and 3 (0xC) go with ip2[2] and ip2[3], the two octets that are given; bits 0 and 1
    // stay clear and show as asterisks, hence 192.168.*.*. Bits 18 and 19 go with the port.
    // Together this is 0xC000C.
    filter.wildcards2 = 0xCu | (3u << 18);
    return filter;
}

TEST_F(FiltersPageTest, SimpleFilterSwitchSetAndSave) {
    ui->enableSimpleFiltersCB->setChecked(true);
    ASSERT_TRUE(seen({code::WritePacketFilter}));
    EXPECT_TRUE(ui->saveSimpleFiltersBT->isEnabled());
    EXPECT_TRUE(ui->simpleFilterCtrl->isEnabled());

    emulator->mark();
    // Filling the control must send nothing by itself: a write from here would show up as an extra
    // entry before the two that Save causes.
    ui->simpleFilterCtrl->setFilter(sourceIpFilter());
    ui->saveSimpleFiltersBT->click();
    ASSERT_TRUE(seen({code::WritePacketFilter, code::SavePacketFilter}));
    EXPECT_FALSE(ui->saveSimpleFiltersBT->isEnabled());
    SimpleFilter expected = sourceIpFilter();
    // The filter was put into the control with enable 0; the 1 on the device comes from the
    // switch.
    expected.enable = 1;
    SimpleFilter stored = deviceSimpleFilter();
    EXPECT_EQ(std::memcmp(&stored, &expected, sizeof stored), 0);
    EXPECT_TRUE(prompts.asked.empty());

    emulator->mark();
    // Nothing was edited since the save, yet Set still writes and offers Save again.
    ui->setSimpleFiltersBT->click();
    ASSERT_TRUE(seen({code::WritePacketFilter}));
    EXPECT_TRUE(ui->saveSimpleFiltersBT->isEnabled());
}

TEST_F(FiltersPageTest, InvalidSimpleFilterAsksForCorrectionButOffStillStopsTheDevice) {
    ui->enableSimpleFiltersCB->setChecked(true);
    SimpleFilter filter = sourceIpFilter();
    ui->simpleFilterCtrl->setFilter(filter);
    ui->setSimpleFiltersBT->click();
    // Two writes, one from the switch and one from Set, as there is no mark between them.
    ASSERT_TRUE(seen({code::WritePacketFilter, code::WritePacketFilter}));
    ASSERT_EQ(deviceSimpleFilter().enable, 1);

    emulator->mark();
    // An unfinished address makes the control invalid. The write is then held back, so only the
    // save request appears in the record.
    ui->simpleFilterCtrl->findChild<QLineEdit*>("srcIpTB")->setText("192.168.");
    ui->saveSimpleFiltersBT->click();
    ASSERT_TRUE(seen({code::SavePacketFilter}));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "message");
    EXPECT_EQ(prompts.asked[0].title, "Ambrel Manager");
    EXPECT_EQ(prompts.asked[0].text, "Invalid parameter.\nPlease correct the highlighted values.");
    EXPECT_FALSE(ui->saveSimpleFiltersBT->isEnabled());

    // Off goes out with the bad field as zero; no second question.
    emulator->mark();
    ui->enableSimpleFiltersCB->setChecked(false);
    ASSERT_TRUE(seen({code::WritePacketFilter}));
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_FALSE(ui->simpleFilterCtrl->isEnabled());
    EXPECT_FALSE(ui->setSimpleFiltersBT->isEnabled());
    SimpleFilter stored = deviceSimpleFilter();
    EXPECT_EQ(stored.enable, 0);
    EXPECT_EQ(stored.port2, 8080);
    EXPECT_EQ(stored.ip2[3], 0);
    // Clearing the address takes its bits along: 0xC000C without 0xC leaves 0xC0000, the port's
    // bits, and port 8080 survives.
    EXPECT_EQ(stored.wildcards2, 3u << 18);
}

TEST_F(FiltersPageTest, PatternFilterSwitchSetAndSave) {
    ui->enableFiltersCheckBox->setChecked(true);
    ASSERT_TRUE(seen({code::WriteDpiFilter}));

    // Typing only offers Set.
    emulator->mark();
    // Disabled by hand so that the check after typing proves that the typing enabled it.
    ui->setFiltersButton->setEnabled(false);
    QLineEdit* text = ui->filterCtrl->findChild<QLineEdit*>("ClearBox");
    text->setCursorPosition(0);
    QTest::keyClicks(text, "GET");
    EXPECT_TRUE(ui->setFiltersButton->isEnabled());
    ui->saveFiltersButton->click();
    // The record also covers the typing, so a write per keystroke would fail here.
    ASSERT_TRUE(seen({code::WriteDpiFilter, code::SaveDpiFilter}));
    EXPECT_FALSE(ui->saveFiltersButton->isEnabled());
    NerivoAPIDpiFilter stored = deviceDpiFilter();
    EXPECT_EQ(stored.enable, 1);
    // One mask bit per typed character: three characters give binary 111. Positions still showing
    // an asterisk have a clear bit and a zero pattern byte.
    EXPECT_EQ(stored.mask, 0x7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.pattern), 3), "GET");
    for (int i = 3; i < 32; ++i) {
        EXPECT_EQ(stored.pattern[i], 0) << i;
    }

    // Off at once, the pattern kept in the disabled editor.
    emulator->mark();
    ui->enableFiltersCheckBox->setChecked(false);
    ASSERT_TRUE(seen({code::WriteDpiFilter}));
    EXPECT_TRUE(ui->saveFiltersButton->isEnabled());
    EXPECT_FALSE(ui->filterCtrl->isEnabled());
    EXPECT_EQ(text->text(), "GET*************");
    stored = deviceDpiFilter();
    EXPECT_EQ(stored.enable, 0);
    EXPECT_EQ(stored.mask, 0x7u);
}

// The slots are called directly, so the answers are made up here and no read request is involved.
TEST_F(FiltersPageTest, AnswersShowOnlyAnEnableOfOneAsOnAndOnlyForTheSelectedDevice) {
    StatsThreadInfo info = StatsThreadInfo::forDevice(kDevice);
    info.simpleFilter = sourceIpFilter();
    // Neither 0 nor 1, to show that the switch tests for exactly one and not for nonzero. The
    // filter's content is still displayed.
    info.simpleFilter.enable = 2;
    info.dpiFilter.enable = 2;
    info.dpiFilter.mask = 1;
    info.dpiFilter.pattern[0] = 'A';
    window->slot_simpleFilterReceived(info);
    window->slot_DPIFilterReceived(info);
    EXPECT_FALSE(ui->enableSimpleFiltersCB->isChecked());
    EXPECT_FALSE(ui->simpleFilterCtrl->isEnabled());
    EXPECT_FALSE(ui->enableFiltersCheckBox->isChecked());
    EXPECT_FALSE(ui->setFiltersButton->isEnabled());
    EXPECT_EQ(ui->filterCtrl->asciiText(), "A***************");
    EXPECT_EQ(ui->simpleFilterCtrl->findChild<QLineEdit*>("srcIpTB")->text(), "192.168.*.*");

    // Were this answer taken for the selected device, both switches would go on and the empty
    // pattern would replace the A.
    StatsThreadInfo other = StatsThreadInfo::forDevice(1);
    other.dpiFilter.enable = 1;
    other.simpleFilter.enable = 1;
    window->slot_simpleFilterReceived(other);
    window->slot_DPIFilterReceived(other);
    EXPECT_FALSE(ui->enableSimpleFiltersCB->isChecked());
    EXPECT_FALSE(ui->enableFiltersCheckBox->isChecked());
    EXPECT_EQ(ui->filterCtrl->asciiText(), "A***************");
    // No request is expected, so there is nothing to wait for but a fixed time.
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(filterRequests().empty());
}

TEST_F(FiltersPageTest, ReadingFiltersThatAreOnSendsEachBackOnce) {
    SimpleFilter simple = sourceIpFilter();
    simple.enable = 1;
    ASSERT_EQ(NerivoAPISetPacketFilter(kDevice, &simple), 0);
    NerivoAPIDpiFilter dpi{};
    dpi.enable = 1;
    dpi.mask = 0x3;
    dpi.pattern[0] = 0x47;
    dpi.pattern[1] = 0x45;
    ASSERT_EQ(NerivoAPISetDpiFilter(kDevice, &dpi), 0);
    // Marked after the setup calls, so their own writes stay out of the expected list.
    emulator->mark();

    // Both reads are asked for before events are processed, so they precede the writes. Each
    // answer turns its switch on, and that sends the filter back once.
    emit window->signal_get_simplefilter(StatsThreadInfo::forDevice(kDevice));
    emit window->signal_get_dpifilter(StatsThreadInfo::forDevice(kDevice));
    ASSERT_TRUE(seen({code::ReadPacketFilter, code::ReadDpiFilter, code::WritePacketFilter, code::WriteDpiFilter}));
    EXPECT_TRUE(ui->enableSimpleFiltersCB->isChecked());
    EXPECT_TRUE(ui->enableFiltersCheckBox->isChecked());
    EXPECT_TRUE(ui->saveSimpleFiltersBT->isEnabled());
    EXPECT_TRUE(ui->saveFiltersButton->isEnabled());
    EXPECT_EQ(ui->simpleFilterCtrl->findChild<QLineEdit*>("srcPortTB")->text(), "8080");
    EXPECT_EQ(ui->filterCtrl->asciiText(), "GE**************");
    SimpleFilter stored = deviceSimpleFilter();
    // The filter sent back must equal the one read, byte for byte, or merely reading would change
    // the device.
    EXPECT_EQ(std::memcmp(&stored, &simple, sizeof stored), 0);
    EXPECT_EQ(deviceDpiFilter().mask, 0x3u);
}

}  // namespace
