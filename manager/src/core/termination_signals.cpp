#include "core/termination_signals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

// What the handler hands to the event loop: one datagram per signal, so a
// record is never split however full the socket is.
struct SignalRecord {
    int number;
    int code;
    pid_t sender;
    uid_t senderUid;
};

// A signal handler may only write: it wakes the event loop through a socket.
volatile sig_atomic_t wakeFd = -1;
// The process that installed the handler. A child that QProcess has forked
// but not yet exec'd runs this handler too, and still holds the socket: a
// signal meant for it must neither reach this process's loop nor be lost.
volatile sig_atomic_t ownPid = 0;

void onTerminationSignal(int number, siginfo_t* info, void*) {
    int saved = errno;
    if (::getpid() != ownPid) {
        // Blocked while this handler runs: the default action follows its return.
        ::signal(number, SIG_DFL);
        ::raise(number);
    } else if (wakeFd >= 0) {
        const SignalRecord record{number, info->si_code, info->si_pid, info->si_uid};
        [[maybe_unused]] ssize_t ignored = ::send(wakeFd, &record, sizeof record, MSG_DONTWAIT);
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

QString causeOf(const SignalRecord& record) {
    const char* abbreviation = ::sigabbrev_np(record.number);
    const QString name = abbreviation ? QStringLiteral(" (SIG%1)").arg(QLatin1String(abbreviation)) : QString();
    // Codes above zero come from the kernel (a terminal's Ctrl-C among them),
    // which names no sending process.
    const QString sender = record.code <= 0
                               ? QStringLiteral("sent by process %1 of user %2").arg(record.sender).arg(record.senderUid)
                               : QStringLiteral("sent by the system (code %1)").arg(record.code);
    return QStringLiteral("termination signal %1%2 %3").arg(record.number).arg(name, sender);
}

}  // namespace

TerminationSignals::TerminationSignals() {
    retry_.setInterval(kRetryMs);
    connect(&retry_, SIGNAL(timeout()), this, SLOT(closeWindow()));
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        return;  // without it the signals keep their default effect
    }
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), SIGNAL(activated(int)), this, SLOT(onSignal()));
    wakeFd = writeEnd_.get();
    ownPid = ::getpid();
    struct sigaction action {};
    action.sa_sigaction = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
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
    SignalRecord record{};
    bool received = false;
    while (::recv(readEnd_.get(), &record, sizeof record, 0) == static_cast<ssize_t>(sizeof record)) {
        // The first signal is the cause; later ones only repeat the request.
        if (!requested_ && !received) {
            cause_ = causeOf(record);
        }
        received = true;
    }
    if (!received) {
        return;
    }
    if (!requested_) {
        requested_ = true;
        qApp->installEventFilter(this);
        emit ending(cause_);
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
