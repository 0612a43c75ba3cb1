// Timing page: GPS and PPS status, the deviation chart over the last 100
// seconds, setting the device clock from GPS or SNTP, the PPS compensation.

#include "window/mainwindow.h"

#include "charts/deviation_axis.h"
#include "charts/time_axis.h"
#include "core/manager_clock.h"
#include "status/timing_texts.h"
#include "ui/prompts.h"
#include "ui_mainwindow.h"

#include <QTimer>

namespace {

// The chart shows the latest 100 seconds with a tick each 10, so the axis is divided into ten
// parts. The first value also sets how long points are kept in timingStatusUpdate.
constexpr double kDeviationWindowSeconds = 100;
constexpr double kDeviationTickSeconds = 10;

void showBullet(QLabel* label, const QString& picture) { label->setPixmap(QPixmap(picture)); }

}  // namespace

// Adds the chart's one graph. timingStatusUpdate and clearTimingChart fetch it as graph(0), so
// this has to run before either of them.
void MainWindow::setUpTimingChart() {
    ui_->TimingChart->addGraph()->setPen(QPen(Qt::black));
    setUpTimeAxis(ui_->TimingChart->xAxis, kDeviationTickSeconds);
}

void MainWindow::timingPPSDelayChanged(int value) {
    ui_->TimingPPSDelayLabel->setText(ppsDelayText(value));
    // The features record with the new compensation goes out once the slider
    // has rested for the timer's interval.
    featuresTimer_->start();
}

// Shows one status record on the page and adds its deviation to the chart. Records of a device
// other than the current one are dropped, because one may still arrive after the user has switched
// devices.
void MainWindow::timingStatusUpdate(StatsThreadInfo info) {
    if (info.handle != currentHandle) {
        return;
    }
    const NerivoAPITimingStatus& status = info.timingStatus;
    showBullet(ui_->GPSDetectedBullet, bullet::green);
    showBullet(ui_->GPSFixBullet, fixBullet(status.fix));
    showBullet(ui_->TRAIMBullet, flagBullet(status.gpsPps));
    showBullet(ui_->ExtPPSBullet, flagBullet(status.externalPps));
    showBullet(ui_->OscSyncedBullet, flagBullet(status.timestampSync));
    ui_->GPSSats->setText(satellitesText(status));
    const QString source = timeSourceText(status.timeSource);
    ui_->TimingTimeSource->setText(source);
    showBullet(ui_->SystemSyncedBullet, source.isEmpty() ? bullet::red : bullet::green);

    const double key = static_cast<double>(ManagerClock::now());
    QCPGraph* graph = ui_->TimingChart->graph(0);
    // The point is added before the axis is fitted, so that the new value counts. Points older
    // than the window are then removed, which keeps the graph from growing without end: at key
    // 1000 those below 900 go and the axis is set for the last 100 seconds. The replot comes last
    // and draws all of it at once.
    graph->addData(key, status.deviation);
    if (graph->realVisibility()) {
        fitDeviationAxis(graph);
    }
    graph->data()->removeBefore(key - kDeviationWindowSeconds);
    showTimeWindow(ui_->TimingChart->xAxis, key, kDeviationWindowSeconds);
    ui_->TimingChart->replot();

    ui_->TimingCurrentTime->setText(deviceClockText(status));
}

void MainWindow::slot_timing_graph_reset() { clearTimingChart(); }

// Empties the graph but keeps it, since the next status record adds its point to graph(0) again.
void MainWindow::clearTimingChart() {
    QCPGraph* graph = ui_->TimingChart->graph(0);
    graph->data()->clear();
    fitDeviationAxis(graph);
}

void MainWindow::slot_sntp_failed(QString text) {
    Prompts::current().message(this, QMessageBox::Critical, QStringLiteral("SNTP Time"), text, QMessageBox::Ok);
}

void MainWindow::on_TimingSetSNTPTime_clicked() { requestTimingResync(NerivoAPITimeSource_SNTP); }

void MainWindow::on_TimingSetGPSTime_clicked() { requestTimingResync(NerivoAPITimeSource_GPS); }

// Shared by the two buttons, which differ only in the time source. A handle of -1 means that no
// device is selected, and then no request is sent. The work is left to the receiver of the signal.
void MainWindow::requestTimingResync(NerivoAPITimeSource source) {
    if (currentHandle == -1) {
        return;
    }
    StatsThreadInfo request = StatsThreadInfo::forDevice(currentHandle);
    request.timingTime.source = source;
    emit signal_timing_resync(request);
}
