// Stand-in for the suite's analysis program. It accepts exactly the options
// the capture server puts on its command lines (anything else exits 2, so a
// drift in those lines shows) and writes what happened to it into the file
// named by $SENTINEL_STANDIN_RECORD, one line per event:
//
//   <pid> arg <argument>        every argv entry, argv[0] first
//   <pid> ready                 options accepted
//   <pid> stdin <bytes>         each read from standard input
//   <pid> stop-line             a "STOP" line arrived
//   <pid> eof                   standard input ended
//   <pid> analysed <count>      bytes read from the --interface file
//   <pid> end <how>             STOP, EOF, done, signal-<n>, usage, exit-at-once
//
// Texts are escaped: bytes outside '!'..'~' and the backslash become \xNN.
//
// It runs until a STOP line (then reads on to the end of its input, at most
// 5 s) or the end of its input; with --shutdown-when-done it reads the
// --interface files and exits. $SENTINEL_STANDIN_MODE: "exit-at-once" ends
// before anything else (status 0); "crash" is killed by SIGKILL before
// anything else, after recording "end crash"; "stubborn" ignores STOP, the
// end of input and SIGINT, so only SIGKILL ends it; "linger" goes on running
// after its files, like an analysis of a long capture.

#include "record_text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

int recordFd = -1;
std::string pidText;

void record(const std::string& kind, const std::string& data = "") {
    if (recordFd < 0) {
        return;
    }
    std::string line = pidText + " " + kind + (data.empty() ? "" : " " + standins::recordEscaped(data)) + "\n";
    // One write per line: lines of several copies never mix.
    (void)!::write(recordFd, line.data(), line.size());
}

[[noreturn]] void end(const std::string& how, int status) {
    record("end", how);
    std::exit(status);
}

char signalLines[2][64];

void onSignal(int signal) {
    const char* line = signalLines[signal == SIGINT ? 0 : 1];
    (void)!::write(recordFd, line, std::strlen(line));
    ::_exit(128 + signal);
}

void prepareSignals(bool stubborn) {
    std::snprintf(signalLines[0], sizeof signalLines[0], "%s end signal-%d\n", pidText.c_str(), SIGINT);
    std::snprintf(signalLines[1], sizeof signalLines[1], "%s end signal-%d\n", pidText.c_str(), SIGTERM);
    ::signal(SIGINT, stubborn ? SIG_IGN : onSignal);
    ::signal(SIGTERM, onSignal);
}

size_t fieldCount(const std::string& value) { return std::count(value.begin(), value.end(), ';') + 1; }

struct Options {
    std::vector<std::string> interfaces;
    bool shutdownWhenDone = false;
};

// The server's options and nothing else; exits 2 on anything it would not
// write.
Options parseOptions(int argc, char** argv) {
    const std::set<std::string> flags = {"/c", "--arp-es", "--pkt-stats-es", "--shutdown-when-done", "--daemon"};
    const std::set<std::string> valued = {"--interface", "-P", "--dump-flows", "--http-nerivo-index", "--dns-mode"};
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (flags.count(option)) {
            options.shutdownWhenDone = options.shutdownWhenDone || option == "--shutdown-when-done";
            continue;
        }
        if (!valued.count(option) || i + 1 >= argc) {
            end("usage", 2);
        }
        const std::string value = argv[++i];
        const bool wellFormed = option == "-P"            ? fieldCount(value) == 5
                                : option == "--dns-mode"  ? value == "1" || value == "3"
                                : option == "--dump-flows" ? value.rfind("es;", 0) == 0 && value.back() == ';'
                                                          : true;
        if (!wellFormed) {
            end("usage", 2);
        }
        if (option == "--interface") {
            options.interfaces.push_back(value);
        }
    }
    return options;
}

void analyseFiles(const std::vector<std::string>& files, bool linger) {
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            end("unreadable", 1);
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        record("analysed", std::to_string(bytes.size()));
    }
    if (!linger) {
        end("done", 0);
    }
}

bool hasStopLine(const std::string& input) {
    return input.find("STOP\n") != std::string::npos || input.find("STOP\r\n") != std::string::npos;
}

// Reads standard input until a STOP line or its end.
void serve(bool stubborn) {
    std::string input;
    bool stopSeen = false;
    char buffer[4096];
    for (;;) {
        if (stopSeen) {
            pollfd waiting{STDIN_FILENO, POLLIN, 0};
            if (::poll(&waiting, 1, 5000) <= 0) {
                end("STOP", 0);
            }
        }
        ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0) {
            continue;
        }
        if (count == 0) {
            record("eof");
            if (stubborn) {
                for (;;) {
                    ::pause();
                }
            }
            end(stopSeen ? "STOP" : "EOF", 0);
        }
        std::string chunk(buffer, static_cast<size_t>(count));
        record("stdin", chunk);
        input += chunk;
        if (!stopSeen && hasStopLine(input)) {
            record("stop-line");
            stopSeen = !stubborn;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    pidText = std::to_string(::getpid());
    if (const char* path = std::getenv("SENTINEL_STANDIN_RECORD")) {
        recordFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    const char* modeText = std::getenv("SENTINEL_STANDIN_MODE");
    const std::string mode = modeText ? modeText : "";
    prepareSignals(mode == "stubborn");
    for (int i = 0; i < argc; ++i) {
        record("arg", argv[i]);
    }
    if (mode == "exit-at-once") {
        end("exit-at-once", 0);
    }
    if (mode == "crash") {
        record("end", "crash");
        ::raise(SIGKILL);
    }
    Options options = parseOptions(argc, argv);
    record("ready");
    if (options.shutdownWhenDone) {
        analyseFiles(options.interfaces, mode == "linger");
    }
    serve(mode == "stubborn");
}
