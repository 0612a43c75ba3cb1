#pragma once

// The analysis program's settings as a capture or analysis request gives
// them, and the program itself: started with retries, asked whether it runs,
// stopped through its standard input.
//
// The program runs as this server's child. start and stop work on every
// analyser this process launched, whichever settings launched it; a program
// of the same name that someone else started is never seen or touched.
// start and stop must not run at the same time (the capture session runs
// one command at a time); isRunning may be asked from any thread.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Sentinel {
public:
    enum Result : int32_t {
        Success = 0,
        Error = 1,
        InvalidCommand = 2,
        AlreadyRunning = 3,
        AlreadyStopped = 4,
        RemainsRunning = 5,
        // The analyser took no part in a session command.
        NotExecuted = 6,
    };

    // The waits of start and stop; tests shorten them.
    struct Waits {
        std::chrono::milliseconds afterLaunch{2000};
        std::chrono::milliseconds whileStopping{1000};
        std::chrono::milliseconds afterInterrupt{2000};
        std::chrono::milliseconds afterKill{5000};
        // When set, takes the place of the wait after each launch, given
        // the launched child (0 when none started): a test waits there for
        // the event that the time stands for instead of the time.
        std::function<void(pid_t child)> afterLaunchUntil{};
    };
    static void setWaits(const Waits& waits);
    static Waits waits();

    static constexpr int kLaunchAttempts = 5;
    static constexpr int kStopWaits = 7;
    // Longer commands are never run: cut, they would lose the options that
    // end an analysis.
    static constexpr size_t kMaxLaunchedCommand = 1999;
    static constexpr const char* kStopMessage = "STOP\r\n";

    Sentinel() = default;

    // Empty command: InvalidCommand. Our analyser already running:
    // AlreadyRunning. A command longer than kMaxLaunchedCommand or holding a
    // NUL: Error, with nothing launched. Otherwise up to five launches, each
    // followed by a wait; Success when the analyser then runs or the
    // attempt's program has already ended with status 0 (a short analysis
    // is done by then), else Error.
    Result start();
    // "STOP\r\n" on the analyser's input, which is then closed; up to seven
    // waits for it to end; then SIGINT, a grace period and SIGKILL. Success,
    // or Error when it could not be ended. Works without any launch.
    static Result stop();
    // One attempt to start the command; the child's pid, or 0 when none
    // was started (a command start would refuse is not launched either).
    pid_t launch();
    static bool isRunning();
    // Our analysers' runs (see AnalyzerChildren): the latest one's number,
    // and when a run ended, none while it lasts.
    static uint64_t latestRun();
    static std::optional<std::chrono::system_clock::time_point> runEnd(uint64_t run);

    static const char* resultText(int32_t code);

    uint8_t dns = 1;
    uint8_t arp_stats = 1;
    uint8_t pkt_stats = 1;
    std::string es_host = "localhost";
    std::string es_port = "9200";
    std::string es_index = "ambrel";
    std::string es_type = "nerivo";
    // Carried for the dashboard; neither command line uses them.
    std::string http_host = "localhost";
    std::string http_port = "8081";
    // The command line of the next start.
    std::string command;

private:
    // False, after a line at level 0, for a command that must not run.
    bool launchable() const;
};
