#pragma once

// The server's log as one test sees it: the lines written since the test
// began. The log file is chosen once per process, before the logger exists.

#include "core/configuration.h"
#include "temp_folder.h"

#include <cstdlib>
#include <string>

class ServerLog {
public:
    ServerLog() : start_(current().size()) {}

    std::string text() const { return current().substr(start_); }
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
    static const std::string& path() {
        static TempFolder folder;
        static const std::string file = [] {
            ::setenv("CORVANE_LOG_FILE", (folder / "server.log").c_str(), 0);
            Configuration::instance().logger()->setLevel(LogDebug);
            return std::string(std::getenv("CORVANE_LOG_FILE"));
        }();
        return file;
    }
    static std::string current() { return readWholeFile(path()); }

    size_t start_;
};
