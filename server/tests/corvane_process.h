#pragma once

// Runs the built corvane program as a child process with private folders:
// its own home (captures), install folder (database, backup), log file,
// control socket name, firmware folder and working folder. Standard output
// and error go to a file in the folder.

#include "temp_folder.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

class CorvaneFolders {
public:
    // A control socket name of its own unless one is given.
    explicit CorvaneFolders(std::string socketName = "");

    const std::string& root() const { return folder_.path(); }
    std::string home() const { return folder_ / "home"; }
    std::string install() const { return folder_ / "install"; }
    std::string logFile() const { return folder_ / "corvane.log"; }
    std::string work() const { return folder_ / "work"; }
    std::string backup() const { return install() + "/latest_config.yml"; }
    const std::string& socketName() const { return socketName_; }
    std::string path(const std::string& name) const { return folder_ / name; }

private:
    TempFolder folder_;
    std::string socketName_;
};

enum class Input { DevNull, Terminal };

class CorvaneProcess {
public:
    CorvaneProcess(const CorvaneFolders& folders, std::vector<std::string> arguments, Input input = Input::DevNull);
    // Kills the program if it still runs.
    ~CorvaneProcess();
    CorvaneProcess(const CorvaneProcess&) = delete;
    CorvaneProcess& operator=(const CorvaneProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status (0 to 255) when the program ended in time.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool running();
    void signal(int number) const;
    // Types one character on the program's terminal (Input::Terminal);
    // false once the program has let go of its terminal.
    bool type(char key) const;
    // The terminal reads whole lines with echo (canonical mode).
    bool terminalIsCanonical() const;

    std::string output() const;
    std::string log() const;
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    const CorvaneFolders& folders_;
    std::string outputPath_;
    pid_t pid_ = -1;
    int terminal_ = -1;
    std::optional<int> status_;
};

struct CorvaneRun {
    std::optional<int> status;
    std::string output;
};
// Runs the program to its end with standard input from /dev/null.
CorvaneRun runCorvane(const CorvaneFolders& folders, std::vector<std::string> arguments);

// A TCP port on 127.0.0.1 that nothing listens on now, within the range the
// server accepts (1024 to 49151).
int freePort();

}  // namespace corvane::testing
