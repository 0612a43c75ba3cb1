// The AmbrelManager program itself: it starts with or without devices and
// ends with status 0 on SIGTERM and SIGINT, as a desktop session's logout
// and Ctrl-C expect.

#include "emulator_process.h"
#include "eventually.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

using nerivo::testing::EmulatorProcess;
using nerivo::testing::eventually;

namespace {

// The program with the screenshot folder set: the picture shows that its
// window is up and its event loop runs.
class ManagerProcess {
public:
    explicit ManagerProcess(const std::string& screenshots, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            variables.emplace_back(*entry);
        }
        variables.push_back("AMBREL_SCREENSHOT_DIR=" + screenshots);
        variables.push_back("QT_QPA_PLATFORM=offscreen");
        // Later entries win: glibc's getenv takes the first match.
        variables.insert(variables.begin(), extra.begin(), extra.end());
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(AMBREL_MANAGER_PATH), nullptr};
        if (::posix_spawn(&pid_, AMBREL_MANAGER_PATH, nullptr, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
    }
    ~ManagerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // The wait status once it has ended; -1 when it runs on.
    int waitForEnd(std::chrono::seconds timeout) {
        int status = -1;
        bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
        if (!ended) return -1;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

TEST(ManagerProgram, EndsWithStatusZeroOnTerminationSignals) {
    struct EndCase {
        const char* name;
        int signal;
        bool devices;
    };
    const EndCase cases[] = {
        {"SIGTERM with devices", SIGTERM, true},
        {"SIGINT with devices", SIGINT, true},
        {"SIGTERM without the emulator", SIGTERM, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<EmulatorProcess> emulator;
        if (c.devices) {
            emulator = std::make_unique<EmulatorProcess>();
        } else {
            ::setenv("NERIVO_CONTROL_DEVICE", QDir::temp().filePath("absent.sock").toLocal8Bit().constData(), 1);
        }
        const QString picture = QDir::temp().filePath("AmbrelManager.png");
        QFile::remove(picture);
        ManagerProcess manager(QDir::tempPath().toStdString());
        ASSERT_GT(manager.pid(), 0);
        ASSERT_TRUE(eventually([&] { return QFile(picture).size() > 0; }, std::chrono::seconds(30)));
        if (emulator) {
            // Both devices announced: the library has read their addresses.
            EXPECT_TRUE(eventually([&] { return emulator->requests(0xCB202028u).size() >= 2; }));
        }
        ASSERT_EQ(::kill(manager.pid(), c.signal), 0);
        int status = manager.waitForEnd(std::chrono::seconds(30));
        ASSERT_NE(status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// The constructor's warning about a missing dashboard configuration waits in
// a modal box nobody can answer on an invisible display; the signal still
// ends the program, with status 0.
TEST(ManagerProgram, EndsWithStatusZeroWhileTheConstructorsBoxIsOpen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string log = folder.filePath("manager.log").toStdString();
    ManagerProcess manager(folder.path().toStdString(),
                           {"AMBREL_SUITE_ROOT=" + folder.filePath("no-suite").toStdString(),
                            "AMBREL_MANAGER_LOG_FILE=" + log,
                            "NERIVO_CONTROL_DEVICE=" + folder.filePath("absent.sock").toStdString()});
    ASSERT_GT(manager.pid(), 0);
    ASSERT_TRUE(eventually(
        [&] {
            QFile file(QString::fromStdString(log));
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Cannot find config file");
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(::kill(manager.pid(), SIGTERM), 0);
    int status = manager.waitForEnd(std::chrono::seconds(30));
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // It never showed its window.
    EXPECT_FALSE(QFile::exists(folder.filePath("AmbrelManager.png")));
}

// A second manager started while the first runs keeps the first one's log
// lines: both write the one file, and both still end with status 0.
TEST(ManagerProgram, SecondStartKeepsTheLogTheFirstWrites) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath("manager.log");
    auto readLog = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::vector<std::unique_ptr<ManagerProcess>> managers;
    QByteArray firstLines;
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QDir(folder.path()).mkdir(name));
        const QString pictures = folder.filePath(name);
        managers.push_back(std::make_unique<ManagerProcess>(
            pictures.toStdString(),
            std::vector<std::string>{"AMBREL_MANAGER_LOG_FILE=" + log.toStdString(),
                                     "NERIVO_CONTROL_DEVICE=" + folder.filePath("absent.sock").toStdString()}));
        ASSERT_GT(managers.back()->pid(), 0);
        ASSERT_TRUE(eventually([&] { return QFileInfo(pictures + "/AmbrelManager.png").size() > 0; },
                               std::chrono::seconds(30)));
        if (firstLines.isEmpty()) {
            ASSERT_TRUE(eventually([&] { return !readLog().isEmpty(); }, std::chrono::seconds(30)));
            firstLines = readLog();
        }
    }
    EXPECT_TRUE(readLog().startsWith(firstLines));
    for (auto& manager : managers) {
        ASSERT_EQ(::kill(manager->pid(), SIGTERM), 0);
        int status = manager->waitForEnd(std::chrono::seconds(30));
        ASSERT_NE(status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// The log names the signal that ended the program and who sent it.
TEST(ManagerProgram, LogsTheTerminationSignalAndItsSender) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath("manager.log");
    ManagerProcess manager(folder.path().toStdString(),
                           {"AMBREL_MANAGER_LOG_FILE=" + log.toStdString(),
                            "NERIVO_CONTROL_DEVICE=" + folder.filePath("absent.sock").toStdString()});
    ASSERT_GT(manager.pid(), 0);
    ASSERT_TRUE(eventually([&] { return QFileInfo(folder.filePath("AmbrelManager.png")).size() > 0; },
                           std::chrono::seconds(30)));
    ASSERT_EQ(::kill(manager.pid(), SIGTERM), 0);
    int status = manager.waitForEnd(std::chrono::seconds(30));
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray lines = file.readAll();
    const QByteArray expected = QStringLiteral("The manager ends: termination signal 15 (SIGTERM) sent by process %1 of user %2")
                                    .arg(::getpid())
                                    .arg(::getuid())
                                    .toUtf8();
    EXPECT_TRUE(lines.contains(expected)) << lines.toStdString();
    EXPECT_EQ(lines.count("The manager ends:"), 1) << lines.toStdString();
}

}  // namespace
