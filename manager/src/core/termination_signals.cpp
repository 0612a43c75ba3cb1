#include "core/termination_signals.h"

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

}  // namespace

TerminationSignals::TerminationSignals(QWidget* window) : window_(window) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        return;  // without it the signals keep their default effect
    }
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), SIGNAL(activated(int)), this, SLOT(closeWindow()));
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
}

void TerminationSignals::closeWindow() {
    char bytes[16];
    while (::read(readEnd_.get(), bytes, sizeof bytes) > 0) {
    }
    window_->close();
}
