#pragma once

// The manager's log file: $AMBREL_MANAGER_LOG_FILE when set, else
// "ambrel_manager.log" in the temporary folder ($TMPDIR, else /tmp). It is
// opened privately (see openSharedLogFile): never through a link, never a
// file of another user; emptied unless another running manager writes it, in
// which case both append to it.

#include <cstdio>
#include <string>

std::string managerLogFilePath();

// Null when the file cannot be opened; the log then goes to the view and
// standard output only.
std::FILE* openManagerLogFile();
