#pragma once

// A suite monitor on a bare form with its log panel, over the suite
// stand-ins; every status it publishes is kept in order.

#include "form_host.h"
#include "log/tablogger.h"
#include "manager_rig.h"
#include "suite/ambrelmonitor.h"
#include "suite_standins.h"
#include "ui/resources.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace manager_testing {

using Target = AmbrelMonitor::ambrelmonitor_target;
using Status = AmbrelMonitor::ambrelmonitor_status;
using StatusEvent = std::pair<Target, Status>;

class SuiteMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadManagerResources();
        ui.setupUi(&window);
        logger = makeLogPanel(&window, ui);
        monitor = std::make_unique<AmbrelMonitor>(&window, logger.get());
        monitor->ui = &ui;
        QObject::connect(monitor.get(), &AmbrelMonitor::StatusChanged, &window,
                         [this](Target target, Status status) { statuses.emplace_back(target, status); });
        setFolders("/captures/here", "/analysed/there");
    }

    void TearDown() override {
        // The monitor goes first, as it holds a raw pointer to the logger. Left to the members'
        // own destruction, statuses would die before the monitor, whose signal writes into it.
        monitor.reset();
        logger.reset();
    }

    void setFolders(const QString& captures, const QString& analysed) {
        ui.AmbrelCapturePath->setText(captures);
        ui.AmbrelAnalyzePath->setText(analysed);
    }

    // The view once the event loop has turned: the log panel shows lines then.
    QStringList shownLines() const {
        QCoreApplication::processEvents();
        return ui.log_ambrel_txt->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    int shownCount(const QString& text) const {
        int count = 0;
        for (const QString& line : shownLines()) {
            // A line that holds the text twice still counts once.
            count += line.contains(text) ? 1 : 0;
        }
        return count;
    }

    // Searches the whole history, so a status that arrived before the call satisfies it at once.
    // To wait for a repeat, compare countOf before and after.
    bool waitForStatus(Target target, Status status, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return processEventsUntil(
            [&] { return std::find(statuses.begin(), statuses.end(), StatusEvent(target, status)) != statuses.end(); },
            timeout);
    }
    size_t countOf(Target target, Status status) const {
        return static_cast<size_t>(std::count(statuses.begin(), statuses.end(), StatusEvent(target, status)));
    }

    SuiteStandins standins;
    FormHost window;
    Ui_MainWindow ui;
    std::unique_ptr<TabLogger> logger;
    std::unique_ptr<AmbrelMonitor> monitor;
    std::vector<StatusEvent> statuses;
};

}  // namespace manager_testing
