#pragma once

// SIGTERM and SIGINT close the window as its close button does, so a
// desktop session's logout or Ctrl-C ends the program the orderly way: the
// worker stopped, the library uninitialised, exit status 0.

#include "platform/unique_fd.h"

#include <QObject>

#include <memory>

class QSocketNotifier;
class QWidget;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // One at a time; the previous handlers come back with its end.
    explicit TerminationSignals(QWidget* window);
    ~TerminationSignals() override;

private slots:
    void closeWindow();

private:
    QWidget* window_;
    nerivo::platform::UniqueFd readEnd_;
    nerivo::platform::UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
