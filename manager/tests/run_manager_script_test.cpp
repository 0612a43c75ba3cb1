// scripts/run-manager as a new user runs it: a fresh home, no display, the
// suite not installed. The window comes up on the emulator's devices without
// a box nobody could answer, the script says where its picture went, and
// SIGTERM ends it all with status 0.

#include "eventually.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

extern char** environ;

using nerivo::testing::eventually;

namespace {

// Generous: Xvfb and the window start on a busy machine.
constexpr std::chrono::seconds kPatience(60);

// What the test's own process has that a new user's session has not.
bool leftOut(const std::string& entry) {
    static const char* const names[] = {"DISPLAY",           "WAYLAND_DISPLAY",      "QT_QPA_PLATFORM",
                                        "HOME",              "XDG_DATA_HOME",        "XDG_CONFIG_HOME",
                                        "AMBREL_SUITE_ROOT", "AMBREL_SCREENSHOT_DIR", "AMBREL_MANAGER_LOG_FILE",
                                        "NERIVO_CONTROL_DEVICE"};
    for (const char* name : names) {
        const std::string prefix = std::string(name) + "=";
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// The script in a process group of its own, its output in one file; the
// whole group (emulator, Xvfb, manager) is killed when a test gives up.
class ScriptRun {
public:
    ScriptRun(const QString& script, const std::vector<std::string>& variables, const QString& output) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!leftOut(*entry)) {
                environment.emplace_back(*entry);
            }
        }
        environment.insert(environment.end(), variables.begin(), variables.end());
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        // Started as a user starts it: by its path, through its own #! line.
        std::string path = script.toStdString();
        char* argv[] = {path.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string outputPath = output.toStdString();
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ScriptRun() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (group_ > 0) {
            ::kill(-group_, SIGKILL);
        }
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    pid_t pid() const { return pid_; }

    // The script's wait status; -1 while it runs on.
    int waitForEnd(std::chrono::seconds timeout) {
        int status = -1;
        if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) {
            return -1;
        }
        // What it started may still be ending: the group goes with the test.
        group_ = pid_;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    pid_t group_ = -1;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The emulator's request log through its control client.
std::set<int> devicesRead(const QString& controlSocket) {
    QProcess client;
    client.start(QStringLiteral(NERIVO_EMULATOR_PATH),
                 {QStringLiteral("ctl"), QStringLiteral("--control"), controlSocket, QStringLiteral(R"({"cmd":"log"})")});
    std::set<int> ids;
    if (!client.waitForFinished(10000) || client.exitCode() != 0) {
        return ids;
    }
    const auto answer = nlohmann::json::parse(client.readAllStandardOutput().toStdString(), nullptr, false);
    if (answer.is_discarded() || !answer.contains("entries")) {
        return ids;
    }
    for (const auto& entry : answer["entries"]) {
        if (entry.contains("id") && entry["id"].is_number()) {
            ids.insert(entry["id"].get<int>());
        }
    }
    return ids;
}

TEST(RunManagerScript, NewUserWithoutDisplaySeesTheWindowOnTheEmulatorsDevices) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString home = folder.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString socket = folder.filePath(QStringLiteral("nerivo/VX8Control"));
    const QString output = folder.filePath(QStringLiteral("output.txt"));
    const QString log = folder.filePath(QStringLiteral("manager.log"));
    ScriptRun run(QStringLiteral(NERIVO_SOURCE_DIR "/scripts/run-manager"),
                  {"HOME=" + home.toStdString(), "NERIVO_BUILD_DIR=" NERIVO_BINARY_DIR, "NERIVO_SKIP_BUILD=1",
                   "NERIVO_CONTROL_DEVICE=" + socket.toStdString(), "AMBREL_MANAGER_LOG_FILE=" + log.toStdString()},
                  output);
    ASSERT_GT(run.pid(), 0);

    // It says where the window's picture goes: under the user's data folder.
    const QRegularExpression said(QStringLiteral("saves its window as (\\S+AmbrelManager\\.png)"));
    QString picture;
    ASSERT_TRUE(eventually(
        [&] {
            const QRegularExpressionMatch match = said.match(QString::fromLocal8Bit(readAll(output)));
            picture = match.captured(1);
            return match.hasMatch();
        },
        kPatience))
        << readAll(output).toStdString();
    EXPECT_TRUE(picture.startsWith(home + QStringLiteral("/.local/share/"))) << picture.toStdString();
    ASSERT_TRUE(eventually([&] { return QFile(picture).size() > 0; }, kPatience)) << readAll(output).toStdString();
    QImage shown;
    ASSERT_TRUE(eventually([&] { return shown.load(picture); }));
    EXPECT_TRUE(shown.text(QStringLiteral("Title")).startsWith(QStringLiteral("Ambrel Manager")))
        << shown.text(QStringLiteral("Title")).toStdString();

    // Both devices were read, and the suite root it prepared has the
    // dashboard's configuration, so no start-up box waited.
    EXPECT_TRUE(eventually(
        [&] {
            const std::set<int> read = devicesRead(socket + QStringLiteral(".ctl"));
            return read.count(1) == 1 && read.count(2) == 1;
        },
        kPatience));
    EXPECT_TRUE(QFile::exists(home + QStringLiteral(
                                         "/.local/share/nerivo/manager/suite/dashboard/grafana/conf/grafana.ini")));
    EXPECT_FALSE(readAll(log).contains("Cannot find config file")) << readAll(log).toStdString();

    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    const int status = run.waitForEnd(kPatience);
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << readAll(output).toStdString();
    // The emulator it started has ended with it.
    EXPECT_TRUE(eventually([&] { return !QFile::exists(socket + QStringLiteral(".ctl")) ||
                                        devicesRead(socket + QStringLiteral(".ctl")).empty(); },
                           kPatience));
}

}  // namespace
