#pragma once

#include <string>

// What became of a log file that reached its size.
struct LogRotation {
    enum Outcome {
        // Moved aside; a new, empty file written from now on.
        Rotated,
        // The path names another file by now (moved or rotated by someone
        // else); nothing was done.
        NotAtPath,
        // It could not be moved aside (error says why) and was emptied
        // instead, so that the log still keeps to its size.
        Emptied,
        // Neither moved nor emptied: it grows on.
        Failed,
    };
    Outcome outcome;
    // The error number of the failed move.
    int error = 0;
};

// Moves the log file at path aside to path + ".1" (replacing the one moved
// there before) and opens a new, empty one at path under the same descriptor
// number, so that everything holding the descriptor writes on into the new
// file. Only when path still names the file open at descriptor. A file that
// cannot be moved (a folder the program may not write, say) or whose
// successor cannot be made is emptied in place instead: its lines are lost,
// but the log never outgrows its size.
LogRotation rotateLogFile(int descriptor, const std::string& path);

// The name the previous log file is moved to.
std::string previousLogFilePath(const std::string& path);
