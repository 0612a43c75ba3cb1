// The Charts page: per port, nine counters per second and as percentages at
// four time resolutions, 72 curves a chart, of which the check boxes, the
// kind and the resolution choose the ones shown.

#include "window/mainwindow.h"

#include "charts/time_axis.h"
#include "core/manager_clock.h"
#include "status/chart_points.h"
#include "ui_mainwindow.h"
#include "utils/widget_helpers.h"

#include <QCheckBox>

namespace {

// Keeps a chart per port filled from the running statistics samples and shows a chosen part of it.
// setUpCharts must run first, because the other methods address the curves by the index that
// curveIndex computes. addChartPoints turns the difference between lastSample and a stored
// baseline into points for each resolution that is due, shown or not, so graphs_display only has
// to switch visibility and scale the axes. Both use showChartWindow to move the time axis and
// repaint.
constexpr int kCountersPerKind = ChartPoints::kCounters;
// Within a resolution the nine per-second curves come first and the nine percentage curves follow;
// addChartPoints expects ChartPoints::values in the same order.
constexpr int kCurvesPerResolution = 2 * kCountersPerKind;
constexpr int kPointsPerWindow = 100;

const Qt::GlobalColor kCounterColours[kCountersPerKind] = {Qt::black,   Qt::red,     Qt::darkMagenta,
                                                           Qt::blue,    Qt::darkCyan, Qt::magenta,
                                                           Qt::darkGreen, Qt::darkYellow, Qt::gray};

// Resolution 2, kind 1, counter 3 gives 18 * 2 + 9 * 1 + 3 = 48. With kind 0 the counter may run
// up to 17 and so reach both kinds of a resolution, which graphs_display and addChartPoints rely
// on.
int curveIndex(int resolution, int kind, int counter) {
    return kCurvesPerResolution * resolution + kCountersPerKind * kind + counter;
}

// Per port, the check boxes of counters 0 to 8.
std::array<QList<QCheckBox*>, 2> chartCheckBoxes(const Ui_MainWindow& ui) {
    return {QList<QCheckBox*>{ui.graphs_1_a_check, ui.graphs_2_a_check, ui.graphs_3_a_check, ui.graphs_4_a_check,
                              ui.graphs_5_a_check, ui.graphs_6_a_check, ui.graphs_7_a_check, ui.graphs_8_a_check,
                              ui.graphs_9_a_check},
            QList<QCheckBox*>{ui.graphs_1_b_check, ui.graphs_2_b_check, ui.graphs_3_b_check, ui.graphs_4_b_check,
                              ui.graphs_5_b_check, ui.graphs_6_b_check, ui.graphs_7_b_check, ui.graphs_8_b_check,
                              ui.graphs_9_b_check}};
}

}  // namespace

void MainWindow::setUpCharts() {
    const auto boxes = chartCheckBoxes(*ui_);
    QCustomPlot* charts[] = {ui_->graphs_a, ui_->graphs_b};
    for (int port = 0; port < 2; ++port) {
        QCustomPlot* chart = charts[port];
        for (int curve = 0; curve < kChartResolutions * kCurvesPerResolution; ++curve) {
            // The colours repeat every nine curves, so a counter keeps its colour in both kinds
            // and at each resolution: curve 48 has 48 % 9 = 3, which is blue.
            chart->addGraph()->setPen(QPen(kCounterColours[curve % kCountersPerKind]));
        }
        for (int counter = 0; counter < kCountersPerKind; ++counter) {
            setTextColor(boxes[port][counter], chart->graph(counter)->pen().color());
        }
        setUpTimeAxis(chart->xAxis, 10);
    }
}

void MainWindow::graphs_display() {
    const int resolution = ui_->graphs_resolution_dropdown->currentIndex();
    const int kind = ui_->graphs_ps_radio->isChecked() ? 0 : 1;
    const auto boxes = chartCheckBoxes(*ui_);
    QCustomPlot* charts[] = {ui_->graphs_a, ui_->graphs_b};
    for (int port = 0; port < 2; ++port) {
        QCustomPlot* chart = charts[port];
        for (int curve = 0; curve < chart->graphCount(); ++curve) {
            chart->graph(curve)->setVisible(false);
        }
        // A combo box without a selection reports -1, which would lead to negative curve indexes;
        // the curves then just stay hidden.
        if (resolution < 0) {
            continue;
        }
        for (int counter = 0; counter < kCountersPerKind; ++counter) {
            chart->graph(curveIndex(resolution, kind, counter))->setVisible(boxes[port][counter]->isChecked());
        }
        for (int curve = 0; curve < kCurvesPerResolution; ++curve) {
            widenValueAxisToVisibleGraph(chart->graph(curveIndex(resolution, 0, curve)));
        }
    }
    if (resolution >= 0) {
        showChartWindow(resolution, static_cast<double>(ManagerClock::now()));
    }
}

void MainWindow::showChartWindow(int resolution, double now) {
    for (QCustomPlot* chart : {static_cast<QCustomPlot*>(ui_->graphs_a), static_cast<QCustomPlot*>(ui_->graphs_b)}) {
        chart->yAxis->setRangeLower(0);
        // The window spans 100 periods: a resolution with a period of 10 shows the last 1000 units
        // of the manager clock.
        showTimeWindow(chart->xAxis, now, kPointsPerWindow * chartPeriods[resolution]);
        chart->replot();
    }
}

void MainWindow::graphs_clear() {
    for (QCustomPlot* chart : {static_cast<QCustomPlot*>(ui_->graphs_a), static_cast<QCustomPlot*>(ui_->graphs_b)}) {
        // Only the points go. The curves themselves must stay, since their positions are what
        // curveIndex counts on.
        for (int curve = 0; curve < chart->graphCount(); ++curve) {
            chart->graph(curve)->data()->clear();
        }
    }
}

void MainWindow::addChartPoints(double bandwidthA, double bandwidthB) {
    // While the flag is set, no interval has a starting point yet, so this call only records
    // lastSample as the baseline of each resolution and adds no points.
    if (chartBaselinesPending) {
        chartBaselinesPending = false;
        for (int k = 0; k < kChartResolutions; ++k) {
            chartCountdown[k] = chartPeriods[k];
            chartBaselines[k] = lastSample;
        }
        return;
    }
    const double now = static_cast<double>(ManagerClock::now());
    const int shown = ui_->graphs_resolution_dropdown->currentIndex();
    QCustomPlot* charts[] = {ui_->graphs_a, ui_->graphs_b};
    const double bandwidths[] = {bandwidthA, bandwidthB};
    for (QCustomPlot* chart : charts) {
        chart->yAxis->setRange(0, 1);
    }
    for (int k = 0; k < kChartResolutions; ++k) {
        // The countdown counts calls: with a period of 10, nine calls are skipped and the tenth
        // adds one point covering all ten samples.
        if (--chartCountdown[k] > 0) {
            continue;
        }
        const StatisticsSample interval = statisticsDifference(lastSample, chartBaselines[k]);
        const double oldest = now - kPointsPerWindow * chartPeriods[k];
        for (int port = 0; port < 2; ++port) {
            const ChartPoints points = chartPoints(interval.port(port), interval.time_ms, bandwidths[port]);
            for (int curve = 0; curve < kCurvesPerResolution; ++curve) {
                QCPGraph* graph = charts[port]->graph(curveIndex(k, 0, curve));
                graph->addData(now, points.values[curve]);
                widenValueAxisToVisibleGraph(graph);
                graph->data()->removeBefore(oldest);
            }
        }
        if (k == shown) {
            showChartWindow(k, now);
        }
        // The next interval starts at the very sample where this one ended, so nothing is counted
        // twice or lost between two points.
        chartBaselines[k] = lastSample;
        chartCountdown[k] = chartPeriods[k];
    }
}
