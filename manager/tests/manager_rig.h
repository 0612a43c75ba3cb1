#pragma once

// What the manager's tests share: waiting while the GUI thread's events run,
// scripted answers to every prompt, and a requester object that talks to a
// device worker the way the window does.

#include "device/statsthread.h"
#include "device/statsthreadinfo.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace manager_testing {

// The application as the program makes it (record types registered, "C"
// number and time formats), on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
std::unique_ptr<QApplication> makeHeadlessApplication(int& argc, char** argv);

// Runs the GUI thread's events until condition holds (the timeout only
// guards against a hang); its last answer.
template <typename Condition>
bool processEventsUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Runs the GUI thread's events for a while (to see that nothing happens).
void processEventsFor(std::chrono::milliseconds duration);

// Where pictures for a person to look at go: $FORM_SCREENSHOT_DIR, else
// form_screenshots in the working folder; made if missing.
QDir screenshotFolder();

// Answers every prompt from a script and records what was asked; installed
// for its own lifetime.
class ScriptedPrompts : public Prompts {
public:
    struct Asked {
        QString kind;  // "message", "save", "open", "folder", "exec"
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;  // of a message
        BoxPictures pictures = {};                    // of a message
        int openBoxes = 0;                            // messages still open when it came
    };

    ScriptedPrompts();

    using Prompts::message;
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        const BoxPictures& pictures) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    int exec(QDialog& dialog) override;

    // Answers of the file and folder dialogs, in order; empty when none is left.
    std::deque<QString> paths;
    QMessageBox::StandardButton button = QMessageBox::Ok;
    int dialogResult = 0;
    // When set, runs in place of a modal dialog's loop (the dialog is shown)
    // and gives its result, as the user's clicks would.
    std::function<int(QDialog&)> dialogScript;
    // When set, runs while a message is open, as its modal loop would run
    // the window's events until the user answers.
    std::function<void(const Asked&)> whileMessageOpen;
    std::vector<Asked> asked;

private:
    int openMessages_ = 0;
    QString nextPath();
    PromptsOverride override_;
};

// Sends requests to a worker as the window does and keeps its answers.
class DeviceRequester : public QObject {
    Q_OBJECT

public:
    explicit DeviceRequester(StatsThread& worker);

    std::vector<StatsThreadInfo> added, removed, statuses, features, simpleFilters, dpiFilters, progress, results;
    QStringList sntpFailures;

signals:
    void signal_get_iface_status(StatsThreadInfo info);
    void signal_get_features(StatsThreadInfo info);
    void signal_set_features(StatsThreadInfo info);
    void signal_start_update(StatsThreadInfo info);
    void signal_dd_set_config(StatsThreadInfo info);
    void signal_dd_start(StatsThreadInfo info);
    void signal_timing_resync(StatsThreadInfo info);
    void signal_get_simplefilter(StatsThreadInfo info);
    void signal_get_dpifilter(StatsThreadInfo info);

private slots:
    void onAdded(StatsThreadInfo info) { added.push_back(info); }
    void onRemoved(StatsThreadInfo info) { removed.push_back(info); }
    void onStatus(StatsThreadInfo info) { statuses.push_back(info); }
    void onFeatures(StatsThreadInfo info) { features.push_back(info); }
    void onSimpleFilter(StatsThreadInfo info) { simpleFilters.push_back(info); }
    void onDpiFilter(StatsThreadInfo info) { dpiFilters.push_back(info); }
    void onProgress(StatsThreadInfo info) { progress.push_back(info); }
    void onResult(StatsThreadInfo info) { results.push_back(info); }
    void onSntpFailed(QString text) { sntpFailures.append(text); }
};

}  // namespace manager_testing
