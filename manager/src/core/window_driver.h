#pragma once

// Lets another program use the window as a person would, for the checks of
// the start script, which runs the manager on a display no one looks at.
// With $AMBREL_WINDOW_DRIVER naming a FIFO, the manager reads commands from
// it, one a line:
//
//   click <object name>    shows the page that holds the button, clicks it
//   answer <button text>   presses that button of the box on top
//   picture <path>         saves the window's picture as a PNG file there
//
// and reports on standard error, one line each starting "window driver: ",
// every modal window it shows ("shown <title>: <text>", line breaks as
// "\n") and what each command did. Without the variable it does nothing.
// A FIFO of another user, or one others may write, is refused with a line
// on standard error: its writer would act as this user.

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

class QSocketNotifier;
class QWidget;

class WindowDriver : public QObject {
    Q_OBJECT

public:
    // Before the window: its constructor may already show a box.
    WindowDriver();
    ~WindowDriver() override;

    void setWindow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onReadable();

private:
    void run(const QByteArray& line);
    void click(const QString& name);
    void answer(const QString& text);
    void savePicture(const QString& path);

    QPointer<QWidget> window_;
    nerivo::platform::UniqueFd commands_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;
};
