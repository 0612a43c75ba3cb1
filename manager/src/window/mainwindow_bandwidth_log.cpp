// The Bwdth Logs page: link up and down lines and the threshold alarms, each
// stamped with the local time in the system locale's long format.

#include "window/mainwindow.h"

#include "core/manager_clock.h"
#include "ui_mainwindow.h"

#include <QDateTime>
#include <QLocale>

namespace {

// The result owns its bytes, so callers can pass constData() straight to a format call while the
// array lives.
QByteArray logStamp() {
    return QLocale::system()
        .toString(QDateTime::fromSecsSinceEpoch(ManagerClock::now()), QLocale::LongFormat)
        .toLocal8Bit();
}

// Share of CRC errors among the frames of an interval, in percent.
double crcErrorShare(const NerivoAPIPortStatistics& difference) {
    // The added 1 keeps the divisor above zero on an idle interval: no frames give 0 / 1 = 0. With
    // 5 errors and 99 valid frames the result is 500 / 100 = 5 percent.
    return static_cast<double>(difference.crc_error * 100) /
           static_cast<double>(difference.total_valid + 1 + difference.total_invalid);
}

}  // namespace

void MainWindow::appendLogLine(const QString& text) { ui_->log_txt->append(text); }

void MainWindow::logLinkChange(const StatisticsSample& sample) {
    // lastSample must still hold the previous sample here. A duration that falls, say from 5000 to
    // 200, means the link was interrupted, so the statistics restart even if no Link Up line was
    // written.
    if (sample.link_up_duration_ms < lastSample.link_up_duration_ms) {
        resetAll(false);
        if (linkUpLogged) {
            linkUpLogged = false;
            appendLogLine(QString::asprintf("%s - Link Down", logStamp().constData()));
        }
    } else if (!linkUpLogged) {
        linkUpLogged = true;
        appendLogLine(QString::asprintf("%s - Link Up", logStamp().constData()));
    }
}

void MainWindow::checkAlarms(double bandwidthA, double bandwidthB) {
    // The first call after a request for a new baseline only stores it; there is no interval to
    // judge yet.
    if (alarmBaselinePending) {
        alarmBaseline = lastSample;
        alarmBaselinePending = false;
        return;
    }
    // Here lastSample is the newest sample, and the CRC shares cover only what was counted since
    // the previous check.
    const StatisticsSample interval = statisticsDifference(lastSample, alarmBaseline);
    const QByteArray stamp = logStamp();
    struct Alarm {
        QCheckBox* enabled;
        QDoubleSpinBox* threshold;
        double value;
        const char* format;
    };
    const Alarm alarms[] = {
        {ui_->log_a_bw_check, ui_->log_a_bw_val, bandwidthA, "%s - Port A Bandwidth usage > %.2lf%% (%.2lf%%)"},
        {ui_->log_a_crc_check, ui_->log_a_crc_val, crcErrorShare(interval.port_a_statistics),
         "%s - Port A CRC error percentage > %.2lf%% (%.2lf%%)"},
        {ui_->log_b_bw_check, ui_->log_b_bw_val, bandwidthB, "%s - Port B Bandwidth usage > %.2lf%% (%.2lf%%)"},
        {ui_->log_b_crc_check, ui_->log_b_crc_val, crcErrorShare(interval.port_b_statistics),
         "%s - Port B CRC error percentage > %.2lf%% (%.2lf%%)"},
    };
    for (const Alarm& alarm : alarms) {
        // Equality alarms too: a threshold of 0 reports every sample.
        if (alarm.enabled->isChecked() && alarm.value >= alarm.threshold->value()) {
            appendLogLine(QString::asprintf(alarm.format, stamp.constData(), alarm.threshold->value(), alarm.value));
        }
    }
    // The baseline moves on even when no alarm is enabled, so enabling one later does not bring in
    // older errors.
    alarmBaseline = lastSample;
}

void MainWindow::on_log_clear_btn_clicked() { ui_->log_txt->setText(QString()); }
