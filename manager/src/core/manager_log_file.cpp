/*
 * Finds the manager's log path and opens that file through shared helpers.
 */
#include "core/manager_log_file.h"

#include "log_file.h"

std::string managerLogFilePath() { return temporaryLogFilePath("AMBREL_MANAGER_LOG_FILE", "ambrel_manager.log"); }

std::FILE* openManagerLogFile() { return openSharedLogFile(managerLogFilePath()); }
