/*
 * Starts a program with both its output streams on pipes, gathers them in memory until the program
 * closes them, then reaps it and returns a ToolResult. Callers can split the gathered text with
 * lines() and build time arguments with editcapTime(). A program that ran and failed is reported
 * through its exit status, while one that could not be started is an exception.
 */
#pragma once

// Runs the packet tools of the host (tshark, capinfos, editcap) on capture
// files for tests and benchmarks: a program with an argument vector, its
// output and exit status; and the time texts the tools take.

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace nerivo::testing {

struct ToolResult {
    int exitStatus = -1;  // -1: did not exit normally
    std::string out;
    std::string err;
};

inline ToolResult runTool(const std::vector<std::string>& arguments) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplications come first: once descriptors 1 and 2 refer to the pipes, the child can drop
    // all four original pipe descriptors.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::vector<char*> argv;
    // posix_spawnp takes writable char pointers, so argv points into these copies, which must stay
    // unchanged until the spawn.
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    ToolResult result;
    std::array<pollfd, 2> watch{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are watched together, since a child blocked on a full stderr pipe would never
    // finish if only stdout were read. The end comes when the write ends are closed, which is why
    // the parent closed its own above.
    while (spawned == 0 && open > 0 && ::poll(watch.data(), watch.size(), -1) > 0) {
        for (size_t i = 0; i < watch.size(); ++i) {
            if (watch[i].fd < 0 || watch[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(watch[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                // poll skips negative descriptors, so a finished stream no longer wakes the loop.
                watch[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (spawned != 0) {
        throw std::runtime_error("cannot run " + arguments.front());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Lines of a text, without their line ends.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    // A final newline adds no empty entry, but blank lines in between are kept: "a\n\nb\n" gives
    // "a", "", "b", and an empty text gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// editcap's time text of nanoseconds since 1970: UTC with nine fraction
// digits.
inline std::string editcapTime(uint64_t ns) {
    // Splits ns into whole seconds and a remainder: 1500000000 gives second 1 and 500000000, so
    // "1970-01-01T00:00:01.500000000Z".
    const std::time_t seconds = static_cast<std::time_t>(ns / 1000000000u);
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09lluZ", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                  static_cast<unsigned long long>(ns % 1000000000u));
    return text;
}

}  // namespace nerivo::testing
