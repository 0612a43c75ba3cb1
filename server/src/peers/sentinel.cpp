/*
 * Launches the analysis program, decides whether the launch worked, and brings the program to an
 * end. The children themselves, their input and their exit statuses are held by the single
 * AnalyzerChildren instance, which is why stopping and asking need no Sentinel object; the object
 * contributes the command. A start checks the command, then repeats launch, wait and check until
 * one attempt counts as started. A stop goes from the mildest means to the harshest and ends as
 * soon as no child runs. The waits are shared by all objects and guarded by a mutex.
 */
#include "peers/sentinel.h"

#include "core/configuration.h"
#include "peers/analyzer_children.h"
#include "core/printable_text.h"
#include "peers/command_line.h"

#include <sys/wait.h>

#include <mutex>
#include <thread>

namespace {

std::mutex& waitsMutex() {
    static std::mutex mutex;
    return mutex;
}

Sentinel::Waits& currentWaits() {
    static Sentinel::Waits waits;
    return waits;
}

}  // namespace

void Sentinel::setWaits(const Waits& waits) {
    std::lock_guard<std::mutex> lock(waitsMutex());
    currentWaits() = waits;
}

// Gives a copy, so start can sleep or run afterLaunchUntil without holding the lock, and setWaits
// is not blocked meanwhile.
Sentinel::Waits Sentinel::waits() {
    std::lock_guard<std::mutex> lock(waitsMutex());
    return currentWaits();
}

Sentinel::Result Sentinel::start() {
    if (command.empty()) {
        return InvalidCommand;
    }
    // Tested before the command's content, so an unusable command still gets AlreadyRunning while
    // an analyser runs.
    if (isRunning()) {
        return AlreadyRunning;
    }
    // The same text would be refused again on every attempt.
    if (!launchable()) {
        return Error;
    }
    CV_LOG(LogNormal, "Executing Sentinel Command : %s", command.c_str());
    for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
        // A launch that fails gives 0 but is not a shortcut: the wait follows all the same and the
        // attempt is used up.
        const pid_t child = launch();
        CV_LOG(LogNormal, "Waiting 5s for sentinel to start");
        const Waits current = waits();
        if (current.afterLaunchUntil) {
            current.afterLaunchUntil(child);
        } else {
            std::this_thread::sleep_for(current.afterLaunch);
        }
        // Decided here once: a program that ends right after this check has
        // still been started.
        if (isRunning()) {
            return Success;
        }
        // Reached when no analyser runs any more. Exit status 0 means the work is done; status 3
        // or death by a signal leads to another attempt. WEXITSTATUS has a meaning only after
        // WIFEXITED, hence the order of the tests.
        const std::optional<int> status = child > 0 ? AnalyzerChildren::instance().exitStatus(child) : std::nullopt;
        if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
            CV_LOG(LogNormal, "Sentinel finished its work before the start check");
            return Success;
        }
        CV_LOG(LogWarning, "Sentinel failed to start, retrying...");
    }
    return Error;
}

bool Sentinel::launchable() const {
    // Program arguments are C strings, so whatever follows a NUL inside one would be lost to the
    // program.
    if (command.find('\0') != std::string::npos) {
        CV_LOG(LogError, "Refused to run Sentinel: its command holds a NUL character: %s",
               printableText(command).c_str());
        return false;
    }
    // The limit itself still passes: 1999 characters are launched, 2000 are refused.
    if (command.size() > kMaxLaunchedCommand) {
        CV_LOG(LogError, "Refused to run Sentinel: its command has %zu characters, more than %zu: %s", command.size(),
               kMaxLaunchedCommand, printableText(command).c_str());
        return false;
    }
    return true;
}

pid_t Sentinel::launch() {
    // Repeats the check of start because launch is public and can be called on its own.
    if (!launchable()) {
        return 0;
    }
    const std::vector<std::string> arguments = splitCommandLine(command);
    AnalyzerChildren::LaunchResult result = AnalyzerChildren::instance().launch(arguments);
    switch (result.failure) {
    case AnalyzerChildren::LaunchFailure::None:
        break;
    case AnalyzerChildren::LaunchFailure::Pipe:
        CV_LOG(LogError, "Could not create child input pipe (STDIN)");
        break;
    case AnalyzerChildren::LaunchFailure::Spawn:
        CV_LOG(LogError, "Could not start Tessaly process: %d", result.error);
        break;
    }
    return result.pid;
}

Sentinel::Result Sentinel::stop() {
    AnalyzerChildren& children = AnalyzerChildren::instance();
    // The qualification is needed: the local variable hides the function of the same name as soon
    // as it is declared.
    const Waits waits = Sentinel::waits();
    CV_LOG(LogDebug, "[Sentinel Stop] Stopping...");
    if (children.hasInput()) {
        CV_LOG(LogWarning, "Killing sentinel - Writing to std::in");
        // A failed write is only logged. The input is closed either way, so a program that reads
        // on meets the end of its input.
        if (int error = children.writeInput(kStopMessage)) {
            CV_LOG(LogWarning, "Could not kill tessaly by writing to stdin with err: %ld", static_cast<long>(error));
        }
        CV_LOG(LogWarning, "Killing sentinel - Closing std::in handle");
        children.closeInput();
    }
    // Asks before each sleep, so with nothing running there is no delay; with the default waits
    // the loop takes about seven seconds at most.
    for (int wait = 0; wait < kStopWaits && children.anyRunning(); ++wait) {
        CV_LOG(LogWarning, "Killing sentinel - Waiting...");
        std::this_thread::sleep_for(waits.whileStopping);
    }
    // Asked again because the loop also ends when its waits are used up, with the program possibly
    // still running.
    if (!children.anyRunning()) {
        CV_LOG(LogWarning, "Killed sentinel gracefully (WINDOWS)");
        return Success;
    }
    CV_LOG(LogWarning, "Killing sentinel - Going to try hand kill");
    if (children.interruptThenKill(waits.afterInterrupt, waits.afterKill)) {
        CV_LOG(LogWarning, "Killed Sentinel by name");
        return Success;
    }
    CV_LOG(LogError, "Unable to Stop Sentinel");
    return Error;
}

bool Sentinel::isRunning() { return AnalyzerChildren::instance().anyRunning(); }

uint64_t Sentinel::latestRun() { return AnalyzerChildren::instance().latestRun(); }

std::optional<std::chrono::system_clock::time_point> Sentinel::runEnd(uint64_t run) {
    return AnalyzerChildren::instance().runEnd(run);
}

// Takes a plain number, so a code outside Result gets a text too. start and stop return only some
// of these codes.
const char* Sentinel::resultText(int32_t code) {
    switch (code) {
    case Success:
        return "Sucessfully executed command";
    case Error:
        return "Error executing command";
    case InvalidCommand:
        return "Invalid command";
    case AlreadyRunning:
        return "It is already running";
    case AlreadyStopped:
        return "It  is already stopped";
    case RemainsRunning:
        return "It will remain running";
    case NotExecuted:
        return "Unable to execute command";
    default:
        return "Unhandled error type";
    }
}
