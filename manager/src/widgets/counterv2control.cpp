/*
 * Shows one counter's match conditions as coloured labels and turns successive samples into a
 * count, a rate and a chart. Update measures each sample against two stored ones: previous gives
 * the change since the last sample, baseline the count since the last clear. Reset and the reset
 * button just raise flags, which a later Update takes up, since a sample is needed to measure
 * from. Editing works on a copy, and an accepted result passes through setConfig before the change
 * is announced.
 */
#include "widgets/counterv2control.h"

#include "charts/time_axis.h"
#include "core/manager_clock.h"
#include "ui/prompts.h"
#include "ui_counterv2control.h"
#include "utils/text_fit.h"
#include "widgets/counter_address.h"
#include "widgets/counterv2editor.h"

#include <qcustomplot.h>

#include <QLabel>

namespace {

// Both the width of the time window shown and the age at which points are dropped.
constexpr double kChartSeconds = 30;
constexpr double kKeyTickSeconds = 10;
const QColor kRateFill(0, 0, 255, 20);

// The rate axis has no ticks at all; only the curve's height matters.
class NoTicks : public QCPAxisTicker {
protected:
    QVector<double> createTickVector(double, const QCPRange&) override { return {}; }
};

}  // namespace

CounterV2Control::CounterV2Control(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui_CounterV2Control>()) {
    ui->setupUi(this);
    // Its fixed width was drawn for another font.
    growToText(ui->mcastLabel);
    // The record starts zeroed, and 0 is a state of its own, distinct from "does not matter", so
    // these conditions are set explicitly. The two ports stay at 0. The labels take their colours
    // once setConfig runs.
    for (NerivoAPIState* condition : {&config.isIPv4, &config.isIPv6, &config.isbcast, &config.ismcast, &config.isucast,
                                      &config.isicmp, &config.isudp, &config.istcp, &config.iscrcValid,
                                      &config.isDropped}) {
        *condition = NerivoAPIState_DontCare;
    }
    config.sizeMode = -1;
    setUpChart();
}

CounterV2Control::~CounterV2Control() = default;

void CounterV2Control::setUpChart() {
    QCustomPlot* chart = ui->chart;
    QCPGraph* graph = chart->addGraph();
    graph->setPen(QPen(Qt::blue));
    graph->setBrush(QBrush(kRateFill));
    chart->xAxis->setTickLabels(false);
    chart->yAxis->setTickLabels(false);
    // Automatic margins have to be off, or the plot would work out its own and replace the zero
    // margins set next.
    chart->axisRect()->setAutoMargins(QCP::msNone);
    chart->axisRect()->setMargins(QMargins(0, 0, 0, 0));
    setUpTimeAxis(chart->xAxis, kKeyTickSeconds);
    chart->yAxis->setTicker(QSharedPointer<NoTicks>::create());
}

void CounterV2Control::setNumber(int n) {
    config.index = n;
    ui->numberLabel->setText(QString::number(n));
}

void CounterV2Control::setHidden(bool hide) {
    // Kept apart from the widget's own visibility so that setConfig can apply it again and
    // getHidden can report what was set here.
    hidden = hide ? 1 : 0;
    QWidget::setHidden(hide);
}

void CounterV2Control::setConfig(const NerivoAPICounterV2& cfg) {
    ui->numberLabel->setText(QStringLiteral("%1").arg(cfg.index));
    config = cfg;
    QWidget::setHidden(hidden != 0);

    // A value the editor never gives (a hand-edited store) shows as "does
    // not matter".
    auto colour = [this](NerivoAPIState state) {
        // The states start at -1, so the index is one higher: -1 is silver, 0 red and 1 lime.
        return QString::fromLatin1(state >= -1 && state <= 1 ? stateColours[state + 1] : stateColours[0]);
    };
    auto paint = [&colour](QLabel* label, NerivoAPIState state) {
        label->setStyleSheet(QStringLiteral("QLabel { color: %1 }").arg(colour(state)));
    };
    paint(ui->port1Label, config.port1);
    paint(ui->port2Label, config.port2);
    paint(ui->ipv4Label, config.isIPv4);
    paint(ui->ipv6Label, config.isIPv6);

    // An address is shown when exactly one family is at 1. With both at 1, or neither, there is no
    // single family to read the bytes as, and the label is emptied.
    if (config.isIPv4 == 1 && config.isIPv6 != 1) {
        ui->ipaddrLabel->setText(counterAddressText(config, CounterFamily::IPv4));
    } else if (config.isIPv6 == 1 && config.isIPv4 != 1) {
        ui->ipaddrLabel->setText(counterAddressText(config, CounterFamily::IPv6));
    } else {
        ui->ipaddrLabel->setText(QString());
    }

    paint(ui->ucastLabel, config.isucast);
    paint(ui->mcastLabel, config.ismcast);
    paint(ui->bcastLabel, config.isbcast);
    paint(ui->icmpLabel, config.isicmp);
    paint(ui->udpLabel, config.isudp);
    paint(ui->tcpLabel, config.istcp);
    paint(ui->crcLabel, config.iscrcValid);

    // Mode 1 with size 128 reads "< 128". An unknown mode leaves the label's text as it was.
    switch (config.sizeMode) {
    case -1: ui->sizeLabel->setText(QStringLiteral("Any size")); break;
    case 0: ui->sizeLabel->setText(QStringLiteral("> %1").arg(config.size)); break;
    case 1: ui->sizeLabel->setText(QStringLiteral("< %1").arg(config.size)); break;
    case 2: ui->sizeLabel->setText(QStringLiteral("= %1").arg(config.size)); break;
    default: break;
    }
}

void CounterV2Control::Reset() { resetPending = true; }

void CounterV2Control::on_resetBtn_clicked() { clearPending = true; }

void CounterV2Control::Update(const CounterV2Values& values) {
    // With a zero baseline the next sample shows the device's own count. This sample becomes the
    // starting point for the next rate and is not shown itself, so the labels keep their old text
    // until then. A clear pending at the same time waits for the next sample.
    if (resetPending) {
        resetPending = false;
        clearCounterV2Values(baseline);
        copyCounterV2Values(previous, values);
        ui->chart->graph(0)->data()->clear();
        return;
    }
    if (clearPending) {
        // The baseline is moved before the total is worked out, so this same sample already shows
        // 0. The rate goes by previous and is not disturbed.
        clearPending = false;
        copyCounterV2Values(baseline, values);
    }
    CounterV2Values delta = values;
    subtractCounterV2Values(delta, previous);
    CounterV2Values total = values;
    subtractCounterV2Values(total, baseline);
    // Stored after the differences are taken, and before the number is checked, so that a panel
    // numbered later starts from a recent sample.
    copyCounterV2Values(previous, values);

    // A number outside the sixteen counters has nothing to show.
    const int n = config.index;
    if (n < 0 || n >= NERIVO_API_COUNTERS) {
        return;
    }
    QString rateText = QStringLiteral("-");
    // No elapsed time means no rate, and dividing by it is avoided. A change of 1500 in 500 ms
    // gives 3000 per second.
    if (delta.time_ms != 0) {
        const double rate = static_cast<double>(delta.counters[n]) / (static_cast<double>(delta.time_ms) / 1000);
        rateText = QString::number(rate, 'f', 0);
        addRatePoint(rate);
    }
    ui->totalLabel->setText(QStringLiteral("%1").arg(total.counters[n]));
    ui->rateLabel->setText(rateText);
}

void CounterV2Control::addRatePoint(double rate) {
    const double now = static_cast<double>(ManagerClock::now());
    QCustomPlot* chart = ui->chart;
    QCPGraph* graph = chart->graph(0);
    graph->addData(now, rate);
    // Passing false lets the axis shrink again after a peak, not just grow.
    graph->rescaleValueAxis(false);
    graph->data()->removeBefore(now - kChartSeconds);
    // Rescaling fits the lower end to the data too, so it is put back to 0 afterwards; otherwise a
    // steady high rate would look like a low one.
    chart->yAxis->setRangeLower(0);
    showTimeWindow(chart->xAxis, now, kChartSeconds, kKeyTickSeconds);
    chart->replot();
}

void CounterV2Control::on_editBtn_clicked() {
    auto editor = std::make_unique<CounterV2Editor>(this);
    editor->setModal(true);
    editor->setConfig(config);
    editor->show();
    if (Prompts::current().exec(*editor) == QDialog::Accepted) {
        NerivoAPICounterV2 edited{};
        // The editor started from this panel's record, so the index comes back unchanged.
        editor->getConfig(edited);
        setConfig(edited);
        // Sent after setConfig, so a receiver that calls getConfig gets the new conditions.
        emit CounterConfigChanged(config.index);
    }
}
