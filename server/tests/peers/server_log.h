#pragma once

// The server's log as one test sees it: the lines written since the test
// began. The log file is the process's one (see private_environment.cpp).

#include "core/configuration.h"
#include "log_file.h"
#include "temp_folder.h"

#include <string>

class ServerLog {
public:
    ServerLog() {
        Configuration::instance().logger()->setLevel(LogDebug);
        start_ = readWholeFile(serverLogFilePath()).size();
    }

    std::string text() const { return readWholeFile(serverLogFilePath()).substr(start_); }
    bool contains(const std::string& line) const { return text().find(line) != std::string::npos; }
    size_t count(const std::string& line) const {
        const std::string all = text();
        size_t found = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + line.size())) {
            ++found;
        }
        return found;
    }

private:
    size_t start_ = 0;
};
