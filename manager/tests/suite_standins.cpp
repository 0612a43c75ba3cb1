#include "suite_standins.h"

#include "corvane_process.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace manager_testing {

namespace {

// The text lands inside variable names: Role::Database yields SUITE_STANDIN_DATABASE_MODE.
const char* roleName(SuiteStandins::Role role) {
    switch (role) {
        case SuiteStandins::Role::Database:
            return "DATABASE";
        case SuiteStandins::Role::Dashboard:
            return "DASHBOARD";
        default:
            return "SERVER";
    }
}

void linkStandin(const std::string& place) {
    // create_symlink makes no parent folders, and it throws if the place is already taken.
    std::filesystem::create_directories(std::filesystem::path(place).parent_path());
    std::filesystem::create_symlink(SUITE_STANDIN_PATH, place);
}

std::string home() { return std::getenv("HOME"); }

}  // namespace

SuiteStandins::SuiteStandins()
    : databasePort_(corvane::testing::freePort()), dashboardPort_(corvane::testing::freePort()) {
    // The two ports are drawn independently and may coincide, so the second is drawn again until
    // they differ.
    while (dashboardPort_ == databasePort_) {
        dashboardPort_ = corvane::testing::freePort();
    }
    linkStandin(root() + "/corvane/corvane");
    linkStandin(root() + "/elasticsearch/bin/elasticsearch");
    linkStandin(root() + "/dashboard/grafana/bin/grafana-server");
    std::filesystem::create_directories(root() + "/dashboard/grafana/conf");
    writeWholeFile(root() + "/dashboard/grafana/conf/grafana.ini",
                   "[server]\nhttp_addr = 127.0.0.1\nhttp_port = " + std::to_string(dashboardPort_) + "\n");
    std::filesystem::create_directories(databaseConfigFolder());
    writeWholeFile(databaseConfigFolder() + "/elasticsearch.yml",
                   "network.host: 127.0.0.1\nhttp.port: " + std::to_string(databasePort_) + "\n");
    setVariable("AMBREL_SUITE_ROOT", root());
    setVariable("SUITE_STANDIN_RECORD", path("record.txt"));
    setVariable("SUITE_STANDIN_JAVA_SECONDS", "30");
    ::unsetenv("AMBREL_CORVANE");
}

SuiteStandins::~SuiteStandins() {
    // The java processes outlive their launcher by design; their group is
    // the launcher's process id.
    clearRecord();
    // A negative pid addresses the whole process group; a group already gone only makes the
    // ignored call fail.
    for (pid_t launcher : launchers_) {
        ::kill(-launcher, SIGKILL);
    }
    for (const std::string& name : variables_) {
        ::unsetenv(name.c_str());
    }
}

void SuiteStandins::clearRecord() {
    // The launchers must be saved before the file goes, or the destructor could no longer find
    // their java processes.
    for (pid_t launcher : pidsOf("elasticsearch")) {
        launchers_.push_back(launcher);
    }
    std::filesystem::remove(path("record.txt"));
}

void SuiteStandins::setVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    // A name set twice is listed twice; the second unsetenv then changes nothing.
    variables_.push_back(name);
}

std::string SuiteStandins::serverConfigPath() { return home() + "/AppData/Roaming/Halvorn/Ambrel/ambrel_server_config.yml"; }

std::string SuiteStandins::databaseConfigFolder() { return home() + "/AppData/Roaming/Halvorn/Ambrel/elasticsearch"; }

void SuiteStandins::writeServerConfig(const std::string& text) const { writeWholeFile(serverConfigPath(), text); }

void SuiteStandins::setMode(Role role, const std::string& mode) {
    setVariable(std::string("SUITE_STANDIN_") + roleName(role) + "_MODE", mode);
}

void SuiteStandins::setOutput(Role role, const std::string& standardOutput, const std::string& standardError,
                              size_t chunk) {
    const std::string base = std::string("SUITE_STANDIN_") + roleName(role);
    writeWholeFile(path(base + ".out"), standardOutput);
    writeWholeFile(path(base + ".err"), standardError);
    setVariable(base + "_STDOUT", path(base + ".out"));
    setVariable(base + "_STDERR", path(base + ".err"));
    // One chunk size serves all roles, so the latest call decides it.
    setVariable("SUITE_STANDIN_CHUNK", std::to_string(chunk));
}

std::vector<std::string> SuiteStandins::record(const std::string& name) const {
    std::istringstream lines(readWholeFile(path("record.txt")));
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        // The prefix includes the space, so a longer program name starting with this one doesn't
        // match.
        if (line.rfind(name + " ", 0) == 0) {
            found.push_back(line.substr(name.size() + 1));
        }
    }
    return found;
}

std::vector<std::string> SuiteStandins::events(const std::string& name, const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& line : record(name)) {
        // In "412 arg -d" the space is at 3, so the event starts at 4 and its data at 8.
        const size_t event = line.find(' ') + 1;
        if (line.compare(event, kind.size() + 1, kind + " ") == 0) {
            found.push_back(line.substr(event + kind.size() + 1));
        } else if (line.compare(event, std::string::npos, kind) == 0) {
            found.push_back("");
        }
    }
    return found;
}

std::vector<pid_t> SuiteStandins::pidsOf(const std::string& name) const {
    std::vector<pid_t> pids;
    for (const std::string& line : record(name)) {
        const pid_t pid = static_cast<pid_t>(std::stol(line));
        // Only neighbouring repeats are merged: 412, 412, 413, 412 yields 412, 413, 412.
        if (pids.empty() || pids.back() != pid) {
            pids.push_back(pid);
        }
    }
    return pids;
}

bool processAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself contain ')', so the last one is sought; the state
    // letter follows two characters on. If there is no such process the text is empty and the
    // answer is false.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace manager_testing
