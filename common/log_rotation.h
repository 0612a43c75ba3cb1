#pragma once

#include <string>

// Moves the log file at path aside to path + ".1" (replacing the one moved
// there before) and opens a new, empty one at path under the same descriptor
// number, so that everything holding the descriptor writes on into the new
// file. Only when path still names the file open at descriptor. False when
// nothing was moved, or when the new file could not be made (the descriptor
// then still writes into the moved one).
bool rotateLogFile(int descriptor, const std::string& path);

// The name the previous log file is moved to.
std::string previousLogFilePath(const std::string& path);
