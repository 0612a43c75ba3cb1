#include "filters/tshark.h"

#include "core/configuration.h"
#include "platform/child_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kPipeBytes = 512 * 1024;
// Of tshark's standard error, what is kept for the reason of a refusal.
constexpr size_t kComplaintBytes = 4096;
// How often a wait for tshark's end looks again; short against the time
// tshark takes to end, long enough to cost nothing while it works.
constexpr auto kExitPoll = std::chrono::milliseconds(5);

// Messages go to standard output, flushed so that they keep their place
// among the log lines written there.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

struct Pipe {
    nerivo::platform::UniqueFd readEnd;
    nerivo::platform::UniqueFd writeEnd;
};

// Descriptors stay out of every other child the server starts; only the
// ends given to tshark as its standard streams reach it.
bool makePipe(Pipe& pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    pipe.readEnd.reset(ends[0]);
    pipe.writeEnd.reset(ends[1]);
    // Larger pipes only spare tshark and the feeder some stalls: a refusal
    // (the user's pipe quota) leaves the default size.
    ::fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
    return true;
}

// The command as a person would type it, for the log.
std::string commandText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) {
            text += ' ';
        }
        const bool quoted = argument.find_first_of(" \t\"\\'") != std::string::npos;
        if (!quoted) {
            text += argument;
            continue;
        }
        text += '"';
        for (char c : argument) {
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '"';
    }
    return text;
}

}  // namespace

TShark::TShark() : TShark(Configuration::instance().getTsharkProgram()) {}

TShark::TShark(std::string programPath) : programPath_(nerivo::platform::findProgram(programPath)) {}

TShark::~TShark() {
    closePipes();
    stop();
    waitForExit();
    drainComplaints();
}

int TShark::start(const CaptureQuery& query) { return start(query.tsharkDisplayFilter()); }

int TShark::start(const std::string& displayFilter) {
    say("Starting TShark\n");
    Pipe output;
    if (!makePipe(output)) {
        say("Failed to create stdout pipe for TShark\n");
        return -1;
    }
    Pipe input;
    if (!makePipe(input)) {
        say("Failed to create stdin pipe for TShark\n");
        return -1;
    }
    const int flags = ::fcntl(input.writeEnd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(input.writeEnd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        say("Failed to set TShark stdin to nonblocking mode\n");
        return -1;
    }
    Pipe errors;
    if (!makePipe(errors)) {
        say("Failed to create stderr pipe for TShark\n");
        return -1;
    }
    const int errorFlags = ::fcntl(errors.readEnd.get(), F_GETFL);
    if (errorFlags < 0 || ::fcntl(errors.readEnd.get(), F_SETFL, errorFlags | O_NONBLOCK) != 0) {
        say("Failed to set TShark stderr to nonblocking mode\n");
        return -1;
    }

    std::vector<std::string> arguments = {programPath_, "-r", "-", "-w", "-", "-Y" + displayFilter};
    say("Starting TShark with : %s\n", commandText(arguments).c_str());

    nerivo::platform::ChildSpawn spawn;
    spawn.giveStream(input.readEnd.get(), STDIN_FILENO);
    spawn.giveStream(output.writeEnd.get(), STDOUT_FILENO);
    spawn.giveStream(errors.writeEnd.get(), STDERR_FILENO);
    pid_t pid = -1;
    if (spawn.spawn(programPath_, arguments, pid) != 0) {
        say("Failed to start TShark process");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(processMutex_);
        pid_ = pid;
    }
    inputWrite_ = std::move(input.writeEnd);
    outputRead_ = std::move(output.readEnd);
    {
        std::lock_guard<std::mutex> lock(complaintMutex_);
        errorRead_ = std::move(errors.readEnd);
    }
    return 0;
}

void TShark::reap(int options) {
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, options);
    } while (got < 0 && errno == EINTR);
    if (got == pid_) {
        exitedCleanly_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (got == pid_ || (got < 0 && errno == ECHILD)) {
        pid_ = -1;
    }
}

bool TShark::exitedCleanly() const {
    std::lock_guard<std::mutex> lock(processMutex_);
    return exitedCleanly_;
}

bool TShark::isRunning() {
    std::lock_guard<std::mutex> lock(processMutex_);
    if (pid_ > 0) {
        reap(WNOHANG);
    }
    return pid_ > 0;
}

pid_t TShark::processId() const {
    std::lock_guard<std::mutex> lock(processMutex_);
    return pid_;
}

void TShark::stop() {
    std::lock_guard<std::mutex> lock(processMutex_);
    if (pid_ > 0) {
        if (!stoppedAt_) {
            stoppedAt_ = Clock::now();
        }
        ::kill(pid_, SIGTERM);
    }
}

bool TShark::hasExited() const {
    siginfo_t info{};
    int result;
    do {
        result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG);
    } while (result != 0 && errno == EINTR);
    // An error (no such child) counts as ended: the reap then clears the id.
    return result != 0 || info.si_pid == pid_;
}

void TShark::waitForExit() {
    // Polls without reaping, so the id stays taken and stop() cannot reach
    // another process; the reap itself is then immediate. A tshark that was
    // never stopped may work for as long as its input lasts; a stopped one
    // that ignores SIGTERM, or hangs writing its output, is killed.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(processMutex_);
            if (pid_ <= 0) {
                return;
            }
            if (hasExited()) {
                reap(0);
                return;
            }
            if (stoppedAt_) {
                const Clock::time_point killAt = *stoppedAt_ + kTermGrace;
                const Clock::time_point now = Clock::now();
                if (now >= killAt + kKillWait) {
                    say("TShark did not end after SIGKILL, left behind\n");
                    return;
                }
                if (now >= killAt) {
                    ::kill(pid_, SIGKILL);
                }
            }
        }
        drainComplaints();
        std::this_thread::sleep_for(kExitPoll);
    }
}

void TShark::noteInputTaken() {
    int queued = 0;
    if (!inputTaken_.load() && inputWrite_ && ::ioctl(inputWrite_.get(), FIONREAD, &queued) == 0 &&
        bytesWritten_ > static_cast<uint64_t>(queued)) {
        inputTaken_ = true;
    }
}

bool TShark::outputWaiting() const {
    int waiting = 0;
    return outputRead_ && ::ioctl(outputRead_.get(), FIONREAD, &waiting) == 0 && waiting > 0;
}

void TShark::drainComplaints() {
    std::lock_guard<std::mutex> lock(complaintMutex_);
    char buffer[4096];
    while (errorRead_) {
        const ssize_t got = ::read(errorRead_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;  // nothing waiting (EAGAIN), or tshark has closed it
        }
        complaint_.append(buffer, std::min(static_cast<size_t>(got), kComplaintBytes - complaint_.size()));
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t put = ::write(STDERR_FILENO, buffer + sent, static_cast<size_t>(got - sent));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                break;  // our own standard error is gone: the head is still kept
            }
            sent += put;
        }
    }
}

std::string TShark::complaint() {
    drainComplaints();
    std::lock_guard<std::mutex> lock(complaintMutex_);
    static const std::string kPrefix = "tshark: ";
    const size_t from = complaint_.find(kPrefix);
    std::string text = from == std::string::npos ? complaint_ : complaint_.substr(from + kPrefix.size());
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

int64_t TShark::write(const void* data, size_t count) {
    // Before the running check: tshark may have read and ended since.
    noteInputTaken();
    if (!isRunning() || !inputWrite_) {
        say("TShark process is not running\n");
        return -1;
    }
    ssize_t taken;
    do {
        taken = ::write(inputWrite_.get(), data, count);
    } while (taken < 0 && errno == EINTR);
    if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        drainComplaints();  // tshark may be stalled on its standard error
        return 0;
    }
    if (taken < 0) {
        say("Failed to send data to TShark\n");
        return -1;
    }
    bytesWritten_ += static_cast<uint64_t>(taken);
    return taken;
}

int64_t TShark::read(void* buffer, size_t size) {
    // Once done is set tshark has ended, so all it wrote is in the pipe: an
    // empty pipe after that is the true end.
    const bool wasDone = done_.load();
    int waiting = 0;
    if (!outputRead_ || ::ioctl(outputRead_.get(), FIONREAD, &waiting) != 0) {
        say("Failed to peek at data from TShark\n");
        return -1;
    }
    if (waiting <= 0) {
        drainComplaints();
        return wasDone ? -1 : 0;
    }
    ssize_t got;
    do {
        got = ::read(outputRead_.get(), buffer, std::min(size, static_cast<size_t>(waiting)));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        say("Failed to get data from TShark\n");
        return -1;
    }
    return got;
}

int TShark::closeInput() {
    noteInputTaken();
    inputWrite_.reset();
    waitForExit();
    drainComplaints();  // its last words, before anyone asks for them
    done_ = true;
    return 0;
}

void TShark::closeOutput() { outputRead_.reset(); }

void TShark::closePipes() {
    inputWrite_.reset();
    outputRead_.reset();
}
