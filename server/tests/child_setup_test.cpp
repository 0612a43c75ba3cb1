// What the server's children get from it: their standard streams and no
// other descriptor, every signal at its default and none blocked, whatever
// the starting thread had, a small environment; tshark from a path found
// once.

#include "eventually.h"
#include "filters/tshark.h"
#include "peers/analyzer_children.h"
#include "platform/child_spawn.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string procPath(pid_t pid, const std::string& name) { return "/proc/" + std::to_string(pid) + "/" + name; }

std::set<int> openDescriptors(pid_t pid) {
    std::set<int> descriptors;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(procPath(pid, "fd"), error)) {
        descriptors.insert(std::stoi(entry.path().filename().string()));
    }
    return descriptors;
}

std::string linkOf(pid_t pid, int fd) {
    std::error_code error;
    return fs::read_symlink(procPath(pid, "fd/" + std::to_string(fd)), error).string();
}

// The names of the variables the process started with.
std::set<std::string> environmentNames(pid_t pid) {
    std::ifstream environment(procPath(pid, "environ"), std::ios::binary);
    std::set<std::string> names;
    for (std::string entry; std::getline(environment, entry, '\0');) {
        names.insert(entry.substr(0, entry.find('=')));
    }
    return names;
}

// A "Name:\tvalue" line of /proc/<pid>/status.
std::string statusField(pid_t pid, const std::string& name) {
    std::ifstream status(procPath(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":\t", 0) == 0) {
            return line.substr(name.size() + 2);
        }
    }
    return "";
}

// The starting thread as a server thread is: SIGPIPE ignored, the stop
// signals blocked, and a descriptor without close-on-exec open (as a
// library may leave one).
class ChildSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previousPipe_);
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &stops, &previousMask_);
        stray_ = ::open("/dev/null", O_RDONLY);
        ASSERT_GE(stray_, 0);
        // What the server's own environment may hold beside what a child
        // needs.
        for (const auto& [name, value] : kSetVariables) {
            const char* previous = std::getenv(name);
            previousVariables_.emplace_back(name, previous != nullptr ? std::optional<std::string>(previous)
                                                                      : std::nullopt);
            ::setenv(name, value, 1);
        }
    }
    void TearDown() override {
        for (const auto& [name, previous] : previousVariables_) {
            previous ? ::setenv(name, previous->c_str(), 1) : ::unsetenv(name);
        }
        ::close(stray_);
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        ::sigaction(SIGPIPE, &previousPipe_, nullptr);
    }

    // Once the program sleeps its start is over: the loader and the C
    // library open and close files of their own before that.
    static bool waitUntilAsleep(pid_t pid) {
        return nerivo::testing::eventually(
            [&] {
                std::ifstream channel(procPath(pid, "wchan"));
                std::string name;
                channel >> name;
                return name.find("nanosleep") != std::string::npos;
            },
            60s);
    }

    static constexpr std::pair<const char*, const char*> kSetVariables[] = {
        {"CORVANE_CHILD_SECRET", "not for children"},
        {"LC_TIME", "C"},
        {"TZ", "UTC"},
        {"SENTINEL_CHILD_SETTING", "for the analyser"}};

    // The base variables, the locale's and the child's own (prefix), of
    // those the server has. A shell stand-in adds PWD itself.
    static void expectSmallEnvironment(pid_t pid, const std::string& ownPrefix) {
        const std::set<std::string> names = environmentNames(pid);
        for (const std::string& name : names) {
            const bool base = name == "PATH" || name == "HOME" || name == "LANG" || name == "LANGUAGE" ||
                              name == "TZ" || name == "TMPDIR" || name.rfind("LC_", 0) == 0 || name == "PWD";
            EXPECT_TRUE(base || (!ownPrefix.empty() && name.rfind(ownPrefix, 0) == 0)) << name;
        }
        for (const char* needed : {"PATH", "LC_TIME", "TZ"}) {
            EXPECT_EQ(names.count(needed), 1u) << needed;
        }
        EXPECT_EQ(names.count("SENTINEL_CHILD_SETTING"), ownPrefix == "SENTINEL_" ? 1u : 0u);
        EXPECT_EQ(names.count("CORVANE_CHILD_SECRET"), 0u);
    }

    static void expectOnlyStreamsAndDefaultSignals(pid_t pid) {
        EXPECT_EQ(openDescriptors(pid), (std::set<int>{0, 1, 2}));
        EXPECT_EQ(statusField(pid, "SigBlk"), "0000000000000000");
        // Signals 32 and 33 are the C library's own: its spawn leaves them
        // ignored, and the child's C library takes them back at its start.
        const uint64_t libraryOwn = (uint64_t{1} << 31) | (uint64_t{1} << 32);
        const std::string ignored = statusField(pid, "SigIgn");
        ASSERT_FALSE(ignored.empty());
        EXPECT_EQ(std::stoull(ignored, nullptr, 16) & ~libraryOwn, 0u) << ignored;
    }

    struct sigaction previousPipe_ {};
    sigset_t previousMask_{};
    int stray_ = -1;
    std::vector<std::pair<const char*, std::optional<std::string>>> previousVariables_;
    TempFolder folder_;
};

TEST_F(ChildSetupTest, TsharkGetsItsTwoPipesOnly) {
    // A stand-in that becomes a program that waits, so that what it got can
    // be looked at.
    const std::string program = folder_ / "waiting-tshark";
    writeWholeFile(program, "#!/bin/sh\nexec sleep 600\n");
    ::chmod(program.c_str(), 0700);
    TShark tshark(program);
    ASSERT_EQ(tshark.start("tcp"), 0);
    const pid_t child = tshark.processId();
    ASSERT_TRUE(waitUntilAsleep(child));
    expectOnlyStreamsAndDefaultSignals(child);
    expectSmallEnvironment(child, "");
    EXPECT_EQ(linkOf(child, 0).rfind("pipe:", 0), 0u) << linkOf(child, 0);
    EXPECT_EQ(linkOf(child, 1).rfind("pipe:", 0), 0u) << linkOf(child, 1);
    // With SIGTERM at its default the stop ends it.
    tshark.closePipes();
    tshark.stop();
    EXPECT_EQ(tshark.closeInput(), 0);
    EXPECT_EQ(tshark.processId(), -1);
}

TEST_F(ChildSetupTest, AnalysisProgramGetsItsInputOnly) {
    AnalyzerChildren& children = AnalyzerChildren::instance();
    const AnalyzerChildren::LaunchResult launched = children.launch({"/bin/sleep", "600"});
    ASSERT_EQ(launched.failure, AnalyzerChildren::LaunchFailure::None) << launched.error;
    ASSERT_TRUE(waitUntilAsleep(launched.pid));
    expectOnlyStreamsAndDefaultSignals(launched.pid);
    expectSmallEnvironment(launched.pid, "SENTINEL_");
    EXPECT_EQ(linkOf(launched.pid, 0).rfind("pipe:", 0), 0u) << linkOf(launched.pid, 0);
    EXPECT_EQ(linkOf(launched.pid, 1), "/dev/null");
    EXPECT_EQ(linkOf(launched.pid, 2), "/dev/null");
    children.closeInput();
    EXPECT_TRUE(children.interruptThenKill(30s, 30s));
}

TEST(ProgramLookupTest, FoundOnceAsAPathNeverInTheWorkingFolder) {
    const std::string shell = nerivo::platform::findProgram("sh");
    ASSERT_FALSE(shell.empty());
    EXPECT_EQ(shell.front(), '/');
    EXPECT_EQ(fs::path(shell).filename(), "sh");
    EXPECT_EQ(nerivo::platform::findProgram("./here/tshark"), "./here/tshark");
    EXPECT_EQ(nerivo::platform::findProgram("/opt/x/tshark"), "/opt/x/tshark");
    EXPECT_EQ(nerivo::platform::findProgram("no-such-program-anywhere"), "");
    // The configured tshark is a path from the start on.
    const std::string configured = TShark().programPath();
    ASSERT_FALSE(configured.empty());
    EXPECT_EQ(configured.front(), '/');
    EXPECT_EQ(TShark("tshark").programPath(), nerivo::platform::findProgram("tshark"));
}

}  // namespace
