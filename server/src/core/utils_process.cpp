// Finding and stopping another program of the current user by the file name
// of its executable, from /proc.

#include "core/utils.h"

#include "platform/unique_fd.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using nerivo::platform::UniqueFd;

constexpr std::chrono::milliseconds kGraceAfterInterrupt{2000};
constexpr std::chrono::milliseconds kWaitAfterKill{5000};

// Called through syscall(): the C library's declarations of these two are
// not usable from C++ on every release we build on.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int signalPidFd(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// The executable's file name; "" for processes we may not examine, kernel
// threads and processes that have already ended.
std::string executableName(pid_t pid) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char target[4096];
    ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
    if (size <= 0) {
        return "";
    }
    std::string path(target, static_cast<size_t>(size));
    const std::string deleted = " (deleted)";
    if (endsWith(path, deleted)) {
        path.erase(path.size() - deleted.size());
    }
    return path.substr(path.rfind('/') + 1);
}

bool runsExecutable(pid_t pid, const std::string& name) {
    std::string executable = executableName(pid);
    return !executable.empty() && ::strcasecmp(executable.c_str(), name.c_str()) == 0;
}

// Processes of the current user, in /proc order.
std::vector<pid_t> ownProcesses() {
    std::vector<pid_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) {
        return pids;
    }
    const uid_t self = ::geteuid();
    while (dirent* entry = ::readdir(proc.get())) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        struct stat status {};
        if (::fstatat(::dirfd(proc.get()), entry->d_name, &status, 0) == 0 && status.st_uid == self) {
            pids.push_back(static_cast<pid_t>(pid));
        }
    }
    return pids;
}

// True once the process has ended (a zombie has ended too).
bool waitForEnd(int pidfd, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd waiting{pidfd, POLLIN, 0};
        int ready = ::poll(&waiting, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Signals through a pidfd, so a pid that was reused meanwhile is never hit.
// True when the signal was sent or the process is already gone.
bool sendSignal(int pidfd, int signal, bool& gone) {
    if (signalPidFd(pidfd, signal) == 0) {
        return true;
    }
    gone = errno == ESRCH;
    return gone;
}

bool stopProcess(pid_t pid, const std::string& name) {
    UniqueFd pidfd(openPidFd(pid));
    if (!pidfd) {
        return errno == ESRCH;
    }
    // The pid may have changed hands between the scan and the open.
    if (!runsExecutable(pid, name)) {
        return true;
    }
    bool gone = false;
    if (!sendSignal(pidfd.get(), SIGINT, gone)) {
        return false;
    }
    if (gone || waitForEnd(pidfd.get(), kGraceAfterInterrupt)) {
        return true;
    }
    if (!sendSignal(pidfd.get(), SIGKILL, gone)) {
        return false;
    }
    return gone || waitForEnd(pidfd.get(), kWaitAfterKill);
}

}  // namespace

bool isProcessRunning(const std::string& name) {
    for (pid_t pid : ownProcesses()) {
        if (runsExecutable(pid, name)) {
            return true;
        }
    }
    return false;
}

bool killProcessByName(const std::string& name) {
    for (pid_t pid : ownProcesses()) {
        if (runsExecutable(pid, name)) {
            return stopProcess(pid, name);
        }
    }
    return true;
}
