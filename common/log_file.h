#pragma once

#include "logger.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A program's log file: the path in the environment variable overrideVariable
// when set, else fileName in the temporary folder ($TMPDIR, else /tmp).
std::string temporaryLogFilePath(const char* overrideVariable, const char* fileName);

// Where the server writes its log: $CORVANE_LOG_FILE when set, else
// "ambrelserveres.log" in the temporary folder.
std::string serverLogFilePath();
// The size at which the server's log is moved aside for a new one: an open
// route logs every request, so the log would grow without bound.
constexpr uint64_t kServerLogRotationSize = 64ull * 1024 * 1024;

// What opening a log file does with the lines it already holds.
enum class LogFileStart {
    Emptied,
    // Kept, and every line written at the end even while another process
    // writes the same file: for a program of which only one run may empty
    // it, later (Logger::dropEarlierLines).
    Appended,
};

// Opens a log file for writing, without following a symbolic link at its
// last component, and refuses a file that another user owns or that is not
// a regular file (a shared temporary folder must not let someone else
// choose what we overwrite). Null with errno set on failure.
std::FILE* openLogFile(const std::string& path, LogFileStart start = LogFileStart::Emptied);

// The same, for a file that several instances of a program may write at
// once: every write appends, and the file is emptied only when no other
// instance holds it open (each holds a shared lock on it), so a second start
// never wipes the lines of one still running.
std::FILE* openSharedLogFile(const std::string& path);

// The program's logger: creates the log file's folder when missing, opens the
// file and logs where it logs to ("Logging into %s"), or logs "Unable to
// create log %s" and goes on with standard output only. Threshold 2.
std::unique_ptr<Logger> createFileLogger(const std::string& path, LogFileStart start = LogFileStart::Emptied);
