#pragma once

// SIGTERM and SIGINT close the window as its close button does, so a
// desktop session's logout or Ctrl-C ends the program the orderly way: the
// worker stopped, the library uninitialised, exit status 0. The handler is
// installed before the window is built, because the window's constructor may
// already wait in a box: from the signal on, every box is answered as its
// Escape key would, and a window that refuses to close (a firmware update
// runs) is asked again until it closes.
//
// Only the process that made this object acts on the signals: a child forked
// from it (a QProcess child before its exec runs the same handler) ends by
// the signal's default action, as it would without the manager's handler.

#include "platform/unique_fd.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;
class QWidget;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // One at a time; the previous handlers come back with its end.
    TerminationSignals();
    ~TerminationSignals() override;

    // The window to close once it exists.
    void setWindow(QWidget* window);
    // A signal has arrived: a window still under construction is not shown.
    bool requested() const { return requested_; }
    // The first signal, its number and sender, for the log; empty before it.
    QString cause() const { return cause_; }

signals:
    // Once, at the first signal, before the window is asked to close.
    void ending(const QString& cause);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSignal();
    void closeWindow();

private:
    QPointer<QWidget> window_;
    bool requested_ = false;
    QString cause_;
    nerivo::platform::UniqueFd readEnd_;
    nerivo::platform::UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
};
