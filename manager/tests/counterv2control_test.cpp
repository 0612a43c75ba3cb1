// The counter panel: what its labels say and in which colour, the count,
// rate and chart over a run of samples with both kinds of reset, and the
// edit through the counter editor as the user's answers script it.

#include "counter_records.h"
#include "core/manager_clock.h"
#include "manager_rig.h"
#include "ui_counterv2control.h"
#include "ui_counterv2editor.h"
#include "widgets/counterv2control.h"
#include "widgets/counterv2editor.h"

#include <QPushButton>
#include <QSignalSpy>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cstring>

using manager_testing::ScriptedPrompts;

using manager_testing::anyPacket;

namespace {

constexpr std::time_t kStart = 1700000000;

QString colourOf(const QLabel* label) {
    const QString sheet = label->styleSheet();
    return sheet.mid(sheet.indexOf(':') + 2).chopped(2);
}

class CounterPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManagerClock::set([this] { return now; });
    }
    void TearDown() override { ManagerClock::set({}); }

    // One sample a second: counter `number` at `value`, the tick at `tickMs`.
    void feed(uint64_t value, uint64_t tickMs, int number = 3) {
        CounterV2Values values{};
        values.time_ms = tickMs;
        values.counters[number] = value;
        values.counters[15] = 999;  // never this panel's
        panel.Update(values);
        ++now;
    }
    QCPGraph* graph() const { return ui->chart->graph(0); }
    int points() const { return graph()->data()->size(); }

    std::time_t now = kStart;
    CounterV2Control panel;
    Ui_CounterV2Control* ui = panel.form();
};

TEST_F(CounterPanelTest, DefaultsAndForm) {
    EXPECT_EQ(panel.objectName(), "CounterV2Control");
    EXPECT_EQ(panel.windowTitle(), "Form");
    EXPECT_EQ(ui->numberLabel->text(), "N");
    EXPECT_EQ(ui->ipaddrLabel->text(), "IP Address/Mask");
    EXPECT_EQ(ui->totalLabel->text(), "-");
    EXPECT_EQ(ui->totalLabel->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    EXPECT_EQ(ui->numberLabel->size(), QSize(28, 36));
    EXPECT_EQ(ui->ipaddrLabel->minimumSize(), QSize(298, 20));
    EXPECT_EQ(ui->chart->maximumHeight(), 36);
    const NerivoAPICounterV2 config = panel.getConfig();
    const NerivoAPICounterV2 expected = anyPacket(0);
    EXPECT_EQ(std::memcmp(&config, &expected, sizeof config), 0);
    EXPECT_FALSE(panel.getHidden());
    EXPECT_EQ(graph()->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(graph()->brush().color(), QColor(0, 0, 255, 20));
    EXPECT_FALSE(ui->chart->xAxis->tickLabels());
    EXPECT_FALSE(ui->chart->yAxis->tickLabels());
    EXPECT_EQ(ui->chart->axisRect()->margins(), QMargins(0, 0, 0, 0));

    panel.setNumber(7);
    EXPECT_EQ(panel.getNumber(), 7);
    EXPECT_EQ(ui->numberLabel->text(), "7");
    panel.setHidden(true);
    EXPECT_TRUE(panel.getHidden());
    EXPECT_TRUE(panel.isHidden());
    panel.setHidden(false);
    EXPECT_FALSE(panel.isHidden());
}

TEST_F(CounterPanelTest, ConditionColoursAndTexts) {
    NerivoAPICounterV2 config = anyPacket(12);
    config.port1 = 1;
    config.port2 = 0;
    config.isIPv4 = 1;
    config.isIPv6 = 0;
    config.isucast = 1;
    config.ismcast = 0;
    config.isbcast = -1;
    config.isicmp = 0;
    config.isudp = 1;
    config.istcp = -1;
    config.iscrcValid = 0;
    const uint8_t ip[] = {1, 0, 168, 192}, mask[] = {0, 255, 255, 255};
    std::memcpy(config.ip, ip, 4);
    std::memcpy(config.ipMask, mask, 4);
    config.sizeMode = 2;
    config.size = 64;
    panel.setConfig(config);

    EXPECT_EQ(ui->numberLabel->text(), "12");
    const std::pair<QLabel*, const char*> colours[] = {
        {ui->port1Label, "lime"}, {ui->port2Label, "red"},  {ui->ipv4Label, "lime"}, {ui->ipv6Label, "red"},
        {ui->ucastLabel, "lime"}, {ui->mcastLabel, "red"},  {ui->bcastLabel, "silver"}, {ui->icmpLabel, "red"},
        {ui->udpLabel, "lime"},   {ui->tcpLabel, "silver"}, {ui->crcLabel, "red"},
    };
    for (const auto& [label, colour] : colours) {
        EXPECT_EQ(label->styleSheet(), QString("QLabel { color: %1 }").arg(colour)) << label->objectName().toStdString();
    }
    EXPECT_EQ(ui->ipaddrLabel->text(), "192.168.0.*");
    EXPECT_EQ(ui->sizeLabel->text(), "= 64");

    // Ports outside the tri-state read as "does not matter".
    config.port1 = 7;
    config.port2 = -5;
    panel.setConfig(config);
    EXPECT_EQ(colourOf(ui->port1Label), "silver");
    EXPECT_EQ(colourOf(ui->port2Label), "silver");
}

TEST_F(CounterPanelTest, AddressAndSizeLabels) {
    struct Case {
        NerivoAPIState ipv4, ipv6;
        int32_t sizeMode, size;
        const char* address;
        const char* sizeText;
    };
    const Case cases[] = {
        {1, 0, -1, 64, "10.*.*.1", "Any size"},
        {1, -1, 0, 64, "10.*.*.1", "> 64"},
        {0, 1, 1, 1500, "****:****:****:****:****:****:0a**:**01", "< 1500"},
        {-1, 1, 2, -3, "****:****:****:****:****:****:0a**:**01", "= -3"},
        {1, 1, 2, 0, "", "= 0"},
        {0, 0, -1, 0, "", "Any size"},
        {-1, -1, -1, 0, "", "Any size"},
        // A size mode the device does not know leaves the text as it was.
        {-1, -1, 9, 0, "", "Any size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ipv4 << " " << c.ipv6 << " " << c.sizeMode);
        NerivoAPICounterV2 config = anyPacket(1);
        const uint8_t ip[] = {1, 0, 0, 10}, mask[] = {255, 0, 0, 255};
        std::memcpy(config.ip, ip, 4);
        std::memcpy(config.ipMask, mask, 4);
        config.isIPv4 = c.ipv4;
        config.isIPv6 = c.ipv6;
        config.sizeMode = c.sizeMode;
        config.size = c.size;
        panel.setConfig(config);
        EXPECT_EQ(ui->ipaddrLabel->text(), c.address);
        EXPECT_EQ(ui->sizeLabel->text(), c.sizeText);
    }
}

TEST_F(CounterPanelTest, CountRateAndChartOverSamples) {
    panel.setNumber(3);
    // A full reset consumes the first sample: nothing shown, nothing drawn.
    panel.Reset();
    feed(1000, 10000);
    EXPECT_EQ(ui->totalLabel->text(), "-");
    EXPECT_EQ(ui->rateLabel->text(), "-");
    EXPECT_EQ(points(), 0);
    // Then the device's own count and the rate between the two.
    feed(1026, 20000);
    EXPECT_EQ(ui->totalLabel->text(), "1026");
    EXPECT_EQ(ui->rateLabel->text(), "3");  // 2.6 a second
    ASSERT_EQ(points(), 1);
    EXPECT_EQ(graph()->data()->at(0)->key, static_cast<double>(kStart + 1));
    EXPECT_DOUBLE_EQ(graph()->data()->at(0)->value, 2.6);
    // The same tick: no rate, no point, but the count moves.
    feed(1030, 20000);
    EXPECT_EQ(ui->totalLabel->text(), "1030");
    EXPECT_EQ(ui->rateLabel->text(), "-");
    EXPECT_EQ(points(), 1);
    // The Reset button: 0 at the next sample, then what came in between;
    // the rate and the chart go on.
    ui->resetBtn->click();
    feed(1040, 21000);
    EXPECT_EQ(ui->totalLabel->text(), "0");
    EXPECT_EQ(ui->rateLabel->text(), "10");
    EXPECT_EQ(points(), 2);
    feed(1045, 22000);
    EXPECT_EQ(ui->totalLabel->text(), "5");
    EXPECT_EQ(ui->rateLabel->text(), "5");
    // The device restarted its counts: no negative delta, no negative total.
    feed(3, 23000);
    EXPECT_EQ(ui->totalLabel->text(), "0");
    EXPECT_EQ(ui->rateLabel->text(), "0");
    EXPECT_EQ(points(), 4);
    // The chart keeps 30 seconds: about 31 points; its window ends a
    // quarter second after the newest one.
    for (int second = 0; second < 60; ++second) {
        feed(3 + 10 * (second + 1), 24000 + 1000 * second);
    }
    EXPECT_EQ(points(), 31);
    EXPECT_EQ(ui->rateLabel->text(), "10");
    const double newest = static_cast<double>(now - 1);
    EXPECT_DOUBLE_EQ(ui->chart->xAxis->range().upper, newest + 0.25);
    EXPECT_DOUBLE_EQ(ui->chart->xAxis->range().size(), 30);
    EXPECT_DOUBLE_EQ(ui->chart->yAxis->range().lower, 0);
    EXPECT_GE(graph()->data()->constBegin()->key, newest - 30);
    // A full reset empties the chart and counts from the device's own count
    // again; a pending clear waits for the sample after it.
    ui->resetBtn->click();
    panel.Reset();
    const QString shownRate = ui->rateLabel->text();
    feed(700, 90000);
    EXPECT_EQ(points(), 0);
    EXPECT_EQ(ui->rateLabel->text(), shownRate);
    feed(710, 91000);
    EXPECT_EQ(ui->totalLabel->text(), "0");
    EXPECT_EQ(points(), 1);
    feed(712, 92000);
    EXPECT_EQ(ui->totalLabel->text(), "2");
}

TEST_F(CounterPanelTest, ANumberOutsideTheSixteenShowsNothing) {
    panel.setNumber(16);
    feed(10, 1000, 0);
    feed(20, 2000, 0);
    EXPECT_EQ(ui->totalLabel->text(), "-");
    EXPECT_EQ(points(), 0);
}

TEST_F(CounterPanelTest, EditThroughTheEditor) {
    ScriptedPrompts prompts;
    QSignalSpy changed(&panel, &CounterV2Control::CounterConfigChanged);
    panel.setNumber(5);
    QString shownTitle;
    bool modal = false;
    prompts.dialogScript = [&](QDialog& dialog) {
        auto& editor = dynamic_cast<CounterV2Editor&>(dialog);
        shownTitle = editor.windowTitle();
        modal = editor.isModal() && editor.isVisible() && editor.parent() == &panel;
        editor.form()->tcpCB->setCheckState(Qt::Checked);
        editor.form()->port1CB->setChecked(true);
        editor.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
        return editor.result();
    };
    ui->editBtn->click();
    EXPECT_EQ(shownTitle, "Edit Counter 5");
    EXPECT_TRUE(modal);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 5);
    EXPECT_EQ(panel.getConfig().istcp, 1);
    EXPECT_EQ(panel.getConfig().port1, 1);
    EXPECT_EQ(colourOf(ui->tcpLabel), "lime");
    EXPECT_TRUE(panel.findChildren<CounterV2Editor*>().isEmpty());

    // Cancelled, and a bad address never closes with Ok: nothing changes.
    for (bool cancel : {true, false}) {
        prompts.dialogScript = [cancel](QDialog& dialog) {
            auto& editor = dynamic_cast<CounterV2Editor&>(dialog);
            editor.form()->udpCB->setCheckState(Qt::Checked);
            editor.form()->ipv4CB->setCheckState(Qt::Checked);
            editor.form()->ipv4TB->setText("10.1.");
            editor.form()->buttonBox->button(cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok)->click();
            return cancel ? editor.result() : static_cast<int>(QDialog::Rejected);
        };
        ui->editBtn->click();
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(panel.getConfig().isudp, -1);
    }
}

}  // namespace
