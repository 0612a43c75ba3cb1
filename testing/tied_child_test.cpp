/*
 * Checks that a spawned child dies with its starter, and that output, working folder and start
 * failures behave as promised. The first test needs a starter that can be killed, so it forks one
 * and learns the grandchild's pid through a pipe. The second runs a shell to its end and reads
 * back the file it wrote.
 */
#include "eventually.h"
#include "tied_child.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

using nerivo::testing::spawnTiedChild;
using nerivo::testing::TiedChildSetup;

namespace {

// A pid that is gone or only waits to be reaped by whoever adopted it.
bool hasEnded(pid_t pid) {
    // A line such as "123 (sleep) S 1" yields state S, still running; a missing file makes the
    // extraction fail and counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return !(stat >> pidText >> name >> state) || state == "Z" || state == "X";
}

TEST(TiedChildTest, ChildDiesWithTheProgramThatStartedIt) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t crashing = ::fork();
    ASSERT_GE(crashing, 0);
    if (crashing == 0) {
        ::close(pipeFds[0]);
        const pid_t child = spawnTiedChild({"/bin/sleep", "60"});
        [[maybe_unused]] ssize_t written = ::write(pipeFds[1], &child, sizeof child);
        ::raise(SIGKILL);
    }
    ::close(pipeFds[1]);
    pid_t child = -1;
    ASSERT_EQ(::read(pipeFds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(crashing, &status, 0), crashing);
    // The grandchild is not ours to wait for, so its state is polled. Ten seconds is far below the
    // sleep's 60, so a natural exit cannot pass the test.
    EXPECT_TRUE(nerivo::testing::eventually([&] { return hasEnded(child); }, std::chrono::seconds(10)));
}

TEST(TiedChildTest, OutputWorkingFolderAndFailuresAreReported) {
    char folder[] = "/tmp/tied-child-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    TiedChildSetup setup;
    setup.workingFolder = folder;
    setup.outputPath = std::string(folder) + "/out.txt";
    const pid_t pid = spawnTiedChild({"/bin/sh", "-c", "pwd; echo oops >&2"}, {"PATH=/bin:/usr/bin"}, setup);
    int status = 0;
    // Waiting for the exit first ensures the file is complete when read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream out(setup.outputPath);
    const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::string(folder) + "\noops\n");

    EXPECT_THROW(spawnTiedChild({"/nonexistent/program"}), std::runtime_error);
    setup.workingFolder = std::string(folder) + "/missing";
    // The program exists here, so the exception must come from the failed change of folder.
    EXPECT_THROW(spawnTiedChild({"/bin/true"}, {}, setup), std::runtime_error);
    std::filesystem::remove_all(folder);
}

}  // namespace
