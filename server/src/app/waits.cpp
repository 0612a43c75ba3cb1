#include "app/waits.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Keys arrive one by one without echo while it lives.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) {
            return;
        }
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        changed_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (changed_) {
            ::tcsetattr(fd_, TCSANOW, &saved_);
        }
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    int fd_;
    termios saved_{};
    bool changed_ = false;
};

// Blocks until one of the descriptors is readable; its index. A descriptor
// that hangs up or fails is dropped from the wait; -1 when none is left.
int waitReadable(std::vector<int> fds) {
    while (true) {
        std::vector<pollfd> polled;
        for (int fd : fds) {
            polled.push_back({fd, POLLIN, 0});
        }
        if (polled.empty()) {
            return -1;
        }
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            if ((polled[i].revents & POLLIN) != 0) {
                return static_cast<int>(i);
            }
        }
        for (size_t i = polled.size(); i-- > 0;) {
            if ((polled[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                fds[i] = -1;  // poll skips negative descriptors
            }
        }
    }
}

}  // namespace

void waitForKey(int stopSignalFd) {
    if (!::isatty(STDIN_FILENO)) {
        waitReadable({stopSignalFd});
        return;
    }
    RawTerminal terminal(STDIN_FILENO);
    waitReadable({stopSignalFd, STDIN_FILENO});
}

void waitForStopRequest(ControlSocket* control, int stopSignalFd) {
    while (true) {
        const int ready = waitReadable({stopSignalFd, control != nullptr ? control->fd() : -1});
        if (ready != 1 || control->takeStopRequest()) {
            return;
        }
    }
}
