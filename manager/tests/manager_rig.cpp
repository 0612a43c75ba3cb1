/*
 * Builds the tests' application, runs its events for a set time, and stands in for the two
 * partners a test would otherwise need: a person answering prompts and a window talking to the
 * worker. Each prompt is first recorded in one shared list and then answered from values the test
 * has set beforehand, so nothing blocks in a modal loop. Requests and answers of the worker travel
 * over connections made by name, and the answers arrive only while the test runs events.
 */
#include "manager_rig.h"

#include "core/manager_process.h"
#include "suite/ambrelmonitor.h"

#include <QDialog>

namespace manager_testing {

// argc comes by reference because QApplication keeps referring to it, so the caller's variable
// must outlive the application.
std::unique_ptr<QApplication> makeHeadlessApplication(int& argc, char** argv) {
    // Must precede the constructor below, which picks the platform plugin from this variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    registerManagerMetaTypes();
    registerAmbrelMonitorMetaTypes();
    auto application = std::make_unique<QApplication>(argc, argv);
    // On Unix the application's constructor adopts the system's locale, so the formats are pinned
    // after it.
    pinNumberAndTimeFormats();
    return application;
}

void processEventsFor(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    // The condition turns true at the end time, and the doubled timeout keeps the guard from
    // ending the wait first: for 300 ms the guard stands at 600.
    processEventsUntil([&] { return std::chrono::steady_clock::now() >= end; }, duration * 2);
}

QDir screenshotFolder() {
    const QString configured = qEnvironmentVariable("FORM_SCREENSHOT_DIR");
    QDir folder(!configured.isEmpty() ? configured : QDir::current().filePath("form_screenshots"));
    // Creates the folder itself with any missing parents, and does nothing harmful if it exists.
    folder.mkpath(".");
    return folder;
}

// override_ is the last member declared, so prompts are redirected here only once the other
// members exist, and back before those are destroyed.
ScriptedPrompts::ScriptedPrompts() : override_(*this) {}

QMessageBox::StandardButton ScriptedPrompts::message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                                     const QString& text, QMessageBox::StandardButtons,
                                                     const BoxPictures& pictures) {
    asked.push_back({"message", title, text, icon, pictures, openMessages_});
    if (whileMessageOpen) {
        // A copy, because a prompt raised inside the callback appends to asked and may move its
        // elements. Such a nested message records openBoxes as 1, the outer one 0.
        const Asked shown = asked.back();
        ++openMessages_;
        whileMessageOpen(shown);
        --openMessages_;
    }
    return button;
}

QString ScriptedPrompts::nextPath() {
    // An empty path is also what Qt's file dialogs return when the user cancels.
    if (paths.empty()) {
        return QString();
    }
    QString path = paths.front();
    paths.pop_front();
    return path;
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& caption, const QString&, const QString& filter) {
    asked.push_back({"save", caption, filter});
    return nextPath();
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& caption, const QString&, const QString& filter) {
    asked.push_back({"open", caption, filter});
    return nextPath();
}

QString ScriptedPrompts::existingFolder(QWidget*, const QString& caption, const QString&) {
    asked.push_back({"folder", caption, QString()});
    return nextPath();
}

int ScriptedPrompts::exec(QDialog& dialog) {
    // The window's own message boxes are messages too.
    if (const auto* box = qobject_cast<const QMessageBox*>(&dialog)) {
        // Icon, pictures and openBoxes keep their defaults on this route, and neither dialogScript
        // nor dialogResult is consulted.
        asked.push_back({"message", box->windowTitle(), box->text()});
        return QMessageBox::Ok;
    }
    asked.push_back({"exec", dialog.windowTitle(), QString()});
    return dialogScript ? dialogScript(dialog) : dialogResult;
}

// The connection type is left automatic, so it is decided at each emission: a worker in another
// thread gets its requests queued, and its answers wait for this object's thread to run events.
DeviceRequester::DeviceRequester(StatsThread& worker) {
    connect(this, SIGNAL(signal_get_iface_status(StatsThreadInfo)), &worker,
            SLOT(slot_get_iface_status(StatsThreadInfo)));
    connect(this, SIGNAL(signal_get_features(StatsThreadInfo)), &worker, SLOT(slot_get_features(StatsThreadInfo)));
    connect(this, SIGNAL(signal_set_features(StatsThreadInfo)), &worker, SLOT(slot_set_features(StatsThreadInfo)));
    connect(this, SIGNAL(signal_start_update(StatsThreadInfo)), &worker, SLOT(slot_update_start(StatsThreadInfo)));
    connect(this, SIGNAL(signal_dd_set_config(StatsThreadInfo)), &worker,
            SLOT(slot_dd_set_config(StatsThreadInfo)));
    connect(this, SIGNAL(signal_dd_start(StatsThreadInfo)), &worker, SLOT(slot_dd_start(StatsThreadInfo)));
    connect(this, SIGNAL(signal_timing_resync(StatsThreadInfo)), &worker,
            SLOT(slot_timing_resync(StatsThreadInfo)));
    connect(this, SIGNAL(signal_get_simplefilter(StatsThreadInfo)), &worker,
            SLOT(slot_get_simple_filter(StatsThreadInfo)));
    connect(this, SIGNAL(signal_get_dpifilter(StatsThreadInfo)), &worker,
            SLOT(slot_get_DPI_filter(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_add_iface(StatsThreadInfo)), this, SLOT(onAdded(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_del_iface(StatsThreadInfo)), this, SLOT(onRemoved(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_status(StatsThreadInfo)), this, SLOT(onStatus(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_features(StatsThreadInfo)), this, SLOT(onFeatures(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_simple_filter(StatsThreadInfo)), this, SLOT(onSimpleFilter(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_DPI_filter(StatsThreadInfo)), this, SLOT(onDpiFilter(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_update_progress(StatsThreadInfo)), this, SLOT(onProgress(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_update_status(StatsThreadInfo)), this, SLOT(onResult(StatsThreadInfo)));
    connect(&worker, SIGNAL(signal_sntp_failed(QString)), this, SLOT(onSntpFailed(QString)));
}

}  // namespace manager_testing
