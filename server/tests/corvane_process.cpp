/*
 * Starts the corvane program inside a private folder tree and lets a test wait for it, signal it,
 * type at its terminal and read what it wrote. The folders are made first and handed to the child
 * through environment variables. A process keeps only a reference to its folders, so they must
 * outlive it. The exit status is collected in one place, running(), on which both the waiting and
 * the destructor rely.
 */
#include "corvane_process.h"

#include "eventually.h"
#include "tied_child.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace corvane::testing {

namespace {

// Inherited entries that an override replaces are left out and the overrides appended, so the
// child never finds two values for one overridden name.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : overrides) {
            // The "=" belongs to the comparison: HOME must match "HOME=/root" but not
            // "HOME_URL=x". Searching backwards from position 0 tests only the start of the text.
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

}  // namespace

// The process id keeps test programs that run side by side apart, and the counter the folders
// within one, as in corvane-test-4711-0 and corvane-test-4711-1.
CorvaneFolders::CorvaneFolders(std::string socketName) : socketName_(std::move(socketName)) {
    static std::atomic<int> runs{0};
    if (socketName_.empty()) {
        socketName_ = "corvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(runs++);
    }
    for (const std::string& folder : {home(), install(), work() + "/img", path("firmware")}) {
        std::filesystem::create_directories(folder);
    }
}

// Several processes may share one set of folders, such as a server and the run that stops it, so
// each output file gets a number of its own.
CorvaneProcess::CorvaneProcess(const CorvaneFolders& folders, std::vector<std::string> arguments, Input input)
    : folders_(folders), outputPath_(folders.path("output-" + std::to_string(std::rand()) + ".txt")) {
    std::vector<std::string> argv = {CORVANE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = environmentWith({
        {"HOME", folders.home()},
        {"CORVANE_INSTALL_DIR", folders.install()},
        {"CORVANE_LOG_FILE", folders.logFile()},
        {"CORVANE_CONTROL_SOCKET", folders.socketName()},
        {"NERIVO_FIRMWARE_DIR", folders.path("firmware")},
    });

    nerivo::testing::TiedChildSetup setup;
    setup.workingFolder = folders.work();
    setup.outputPath = outputPath_;
    if (input == Input::Terminal) {
        // O_NOCTTY keeps the terminal from becoming the test program's own controlling one, and
        // O_CLOEXEC keeps this end out of the started program.
        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        // The other end can be opened by name only after grantpt and unlockpt, so the order
        // matters.
        if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0 ||
            ::ptsname_r(terminal_, name, sizeof name) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        // A new session that opens the terminal gets it as its controlling one.
        setup.newSession = true;
        setup.inputPath = name;
        setup.inputWritable = true;
    } else {
        setup.inputPath = "/dev/null";
    }
    pid_ = nerivo::testing::spawnTiedChild(argv, environment, setup);
}

CorvaneProcess::~CorvaneProcess() {
    // Asked first so that a process already collected gets no signal: its number may belong to
    // another process by now.
    if (running()) {
        ::kill(pid_, SIGKILL);
        waitExit();
    }
    if (terminal_ >= 0) {
        ::close(terminal_);
    }
}

// Returns an empty value on timeout and leaves the program running. Once the status is known,
// later calls return it again at once.
std::optional<int> CorvaneProcess::waitExit(std::chrono::milliseconds timeout) {
    nerivo::testing::eventually([this] { return !running(); }, timeout);
    return status_;
}

// Not const, because finding the program ended also collects its status. The system hands that out
// only once, hence the copy in status_.
bool CorvaneProcess::running() {
    if (status_ || pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        return true;
    }
    // A death by signal is reported the way a shell does it: SIGKILL, number 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

void CorvaneProcess::signal(int number) const { ::kill(pid_, number); }

bool CorvaneProcess::type(char key) const { return ::write(terminal_, &key, 1) == 1; }

// Asked at the test's end of the terminal, where Linux reports the settings both ends share, so it
// still answers after the program has ended.
bool CorvaneProcess::terminalIsCanonical() const {
    termios settings{};
    return ::tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
}

std::string CorvaneProcess::output() const { return readWholeFile(outputPath_); }

std::string CorvaneProcess::log() const { return readWholeFile(folders_.logFile()); }

bool CorvaneProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    return nerivo::testing::eventually([&] { return log().find(text) != std::string::npos; }, timeout);
}

CorvaneRun runCorvane(const CorvaneFolders& folders, std::vector<std::string> arguments) {
    CorvaneProcess process(folders, std::move(arguments));
    CorvaneRun run;
    run.status = process.waitExit();
    run.output = process.output();
    return run;
}

int freePort() {
    // Seeded from process id and time, so that test programs started together try different ports.
    static std::mt19937 random(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(std::time(nullptr)));
    std::uniform_int_distribution<int> range(20000, 32000);
    while (true) {
        const int port = range(random);
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        // Trying all addresses at once also rejects a port that is taken on just one of them.
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (free) {
            return port;
        }
    }
}

}  // namespace corvane::testing
