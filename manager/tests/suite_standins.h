#pragma once

// A suite root for one test or benchmark, with the suite stand-in in the
// places of the capture server, the database launcher and the dashboard
// server, each database and dashboard on a free loopback port, and the
// user's database configuration in the (private) home folder. The
// environment variables it sets are removed again, and the java processes
// the database leaves behind are ended, with the object.

#include "record_text.h"
#include "temp_folder.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace manager_testing {

class SuiteStandins {
public:
    enum class Role { Server, Database, Dashboard };

    SuiteStandins();
    ~SuiteStandins();
    SuiteStandins(const SuiteStandins&) = delete;
    SuiteStandins& operator=(const SuiteStandins&) = delete;

    std::string root() const { return folder_.path() + "/root"; }
    std::string path(const std::string& name) const { return folder_ / name; }
    int databasePort() const { return databasePort_; }
    int dashboardPort() const { return dashboardPort_; }

    // The capture server's configuration file in the home folder.
    static std::string serverConfigPath();
    static std::string databaseConfigFolder();
    void writeServerConfig(const std::string& text = "server:\n  port: 8081\n") const;

    // "stubborn" or "exit-at-once" for the program in that role.
    void setMode(Role role, const std::string& mode);
    // What the program in that role prints on standard output or error, in
    // writes of chunk bytes (0: all at once).
    void setOutput(Role role, const std::string& standardOutput, const std::string& standardError = "",
                   size_t chunk = 0);

    // The recorded events of the programs of a name ("elasticsearch",
    // "grafana-server", "corvane"), each "<pid> <event> <data>".
    std::vector<std::string> record(const std::string& name) const;
    // The events of one kind ("arg", "env", "java", "end", ...) of the
    // programs of a name, without the pid: "<data>".
    std::vector<std::string> events(const std::string& name, const std::string& kind) const;
    std::vector<pid_t> pidsOf(const std::string& name) const;
    // Starts a new record; the programs recorded so far are still ended.
    void clearRecord();

    // Sets a variable of this process (so of the children it starts) until
    // the object ends.
    void setVariable(const std::string& name, const std::string& value);

private:
    TempFolder folder_;
    int databasePort_;
    int dashboardPort_;
    std::vector<std::string> variables_;
    std::vector<pid_t> launchers_;
};

// A process that exists and is not a zombie.
bool processAlive(pid_t pid);

}  // namespace manager_testing
