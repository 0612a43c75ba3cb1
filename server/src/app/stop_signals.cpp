/*
 * Turns SIGTERM and SIGINT into a byte on a non-blocking pipe whose read end a poll-based wait can
 * watch.
 */
#include "app/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

int wakeWriter = -1;

void onStopSignal(int) {
    // write may change errno, which the interrupted code could be about to check.
    const int saved = errno;
    const char byte = 's';
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWriter, &byte, 1);
    errno = saved;
}

}  // namespace

int installStopSignals() {
    static int wakeReader = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            return -1;
        }
        // Set before sigaction, because a handler may run at once and needs the write end.
        wakeWriter = ends[1];
        struct sigaction stop {};
        stop.sa_handler = &onStopSignal;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &stop, nullptr);
        ::sigaction(SIGINT, &stop, nullptr);
        return ends[0];
    }();
    ::signal(SIGPIPE, SIG_IGN);
    return wakeReader;
}
