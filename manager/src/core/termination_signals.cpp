#include "core/termination_signals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

// A signal handler may only write: it wakes the event loop through a socket.
volatile sig_atomic_t wakeFd = -1;

void onTerminationSignal(int) {
    int saved = errno;
    if (wakeFd >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &byte, 1);
    }
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT};
struct sigaction previousActions[2];

// A window that refused to close (a firmware update runs) is asked again.
constexpr int kRetryMs = 1000;

// Closing a box does what its Escape key does: the box's default refusal.
void closeModalBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isModal()) {
            QMetaObject::invokeMethod(widget, "close", Qt::QueuedConnection);
        }
    }
}

}  // namespace

TerminationSignals::TerminationSignals() {
    retry_.setInterval(kRetryMs);
    connect(&retry_, SIGNAL(timeout()), this, SLOT(closeWindow()));
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        return;  // without it the signals keep their default effect
    }
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), SIGNAL(activated(int)), this, SLOT(onSignal()));
    wakeFd = writeEnd_.get();
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &previousActions[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    if (!writeEnd_) {
        return;
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &previousActions[i], nullptr);
    }
    wakeFd = -1;
    if (requested_) {
        qApp->removeEventFilter(this);
    }
}

void TerminationSignals::setWindow(QWidget* window) { window_ = window; }

bool TerminationSignals::eventFilter(QObject* watched, QEvent* event) {
    // A box shown after the signal (the constructor's next one, the refusal
    // to close) would wait for a user who has already asked to end.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            QMetaObject::invokeMethod(widget, "close", Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TerminationSignals::onSignal() {
    char bytes[16];
    while (::read(readEnd_.get(), bytes, sizeof bytes) > 0) {
    }
    if (!requested_) {
        requested_ = true;
        qApp->installEventFilter(this);
    }
    closeModalBoxes();
    // Queued behind the boxes' closing, so that their loops have unwound.
    QMetaObject::invokeMethod(this, "closeWindow", Qt::QueuedConnection);
}

void TerminationSignals::closeWindow() {
    if (QApplication::activeModalWidget() != nullptr) {
        closeModalBoxes();
        retry_.start();
        return;
    }
    if (window_ == nullptr) {
        return;  // still under construction: main does not show it
    }
    if (window_->close()) {
        retry_.stop();
    } else {
        retry_.start();
    }
}
