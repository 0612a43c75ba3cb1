#pragma once

// Reading what the sentinel stand-in recorded (see standins/sentinel), and
// the test's own children left unreaped.

#include "platform/unique_fd.h"
#include "temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::testing {

// One run of the stand-in, events in order.
struct StandinRun {
    pid_t pid = 0;
    std::vector<std::string> argv;
    std::string input;  // every byte read from standard input
    std::vector<std::string> events;
    std::string end;  // "" while it runs, or when it was killed
    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

inline std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The runs in the order they first wrote.
inline std::vector<StandinRun> readStandinRuns(const std::string& recordFile) {
    std::vector<StandinRun> runs;
    std::istringstream lines(readWholeFile(recordFile));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        pid_t pid = 0;
        std::string kind;
        std::string data;
        fields >> pid >> kind >> data;
        data = unescaped(data);
        auto run = std::find_if(runs.begin(), runs.end(), [pid](const StandinRun& r) { return r.pid == pid; });
        if (run == runs.end()) {
            runs.push_back(StandinRun{});
            run = runs.end() - 1;
            run->pid = pid;
        }
        if (kind == "arg") {
            run->argv.push_back(data);
        } else if (kind == "stdin") {
            run->input += data;
        } else if (kind == "end") {
            run->end = data;
        } else {
            run->events.push_back(kind);
        }
    }
    return runs;
}

// Children of this process that have ended and were never reaped.
inline std::vector<pid_t> zombieChildren() {
    std::vector<pid_t> zombies;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    while (dirent* entry = proc ? ::readdir(proc.get()) : nullptr) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
            continue;
        }
        // A process may end between the listing and the read: its file then
        // fails to read (ESRCH), which the stream would throw for.
        char buffer[512];
        ssize_t got = -1;
        if (nerivo::platform::UniqueFd stat(::open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
            stat.get() >= 0) {
            got = ::read(stat.get(), buffer, sizeof buffer);
        }
        const std::string text = got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
        size_t nameEnd = text.rfind(')');
        if (nameEnd == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(nameEnd + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state == 'Z' && parent == ::getpid()) {
            zombies.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
        }
    }
    return zombies;
}

}  // namespace corvane::testing
