// Finding and stopping a program by name, on children this test starts
// itself: copies of sleep under a name no other process has.

#include "core/utils.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>

extern char** environ;

namespace {

std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A copy of sleep under a unique name, running until it is stopped.
class SleepingChild {
public:
    enum class Interrupt { Ends, Ignored };

    explicit SleepingChild(Interrupt interrupt = Interrupt::Ends) {
        static std::atomic<int> counter{0};
        name_ = "nrvSleep" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
        path_ = folder_ / name_;
        std::filesystem::copy_file("/bin/sleep", path_);
        std::string argument0 = name_;
        std::string seconds = "600";
        char* argv[] = {argument0.data(), seconds.data(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t interruptOnly;
        sigemptyset(&interruptOnly);
        sigaddset(&interruptOnly, SIGINT);
        if (interrupt == Interrupt::Ignored) {
            // A blocked SIGINT stays blocked across exec: only a kill ends it.
            posix_spawnattr_setsigmask(&attributes, &interruptOnly);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        } else {
            // A test run in the background of a shell inherits SIGINT ignored.
            posix_spawnattr_setsigdefault(&attributes, &interruptOnly);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        }
        if (::posix_spawn(&pid_, path_.c_str(), nullptr, &attributes, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        waitUntilExecuted();
    }
    ~SleepingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    const std::string& name() const { return name_; }
    const std::string& folder() const { return folder_.path(); }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Reaps the child; the signal that ended it, 0 when it did not end by one.
    int endingSignal() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) {
            return 0;
        }
        pid_ = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    // Until exec has replaced the spawned copy of this test program (at most
    // half a minute: a loaded machine may take its time).
    void waitUntilExecuted() {
        std::string link = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 15000 && pid_ > 0; ++i) {
            std::error_code error;
            if (std::filesystem::read_symlink(link, error).filename() == name_) {
                return;
            }
            ::usleep(2000);
        }
    }

    TempFolder folder_;
    std::string name_;
    std::string path_;
    pid_t pid_ = -1;
};

TEST(ProcessByName, MatchesTheWholeExecutableNameInAnyCase) {
    SleepingChild child;
    ASSERT_TRUE(child.running());
    EXPECT_TRUE(isProcessRunning(child.name()));
    EXPECT_TRUE(isProcessRunning(upperCase(child.name())));
    EXPECT_FALSE(isProcessRunning(child.name().substr(0, child.name().size() - 1)));
    EXPECT_FALSE(isProcessRunning(child.name().substr(1)));
    EXPECT_FALSE(isProcessRunning(child.name() + "x"));
    EXPECT_FALSE(isProcessRunning(""));

    // Nothing by that name: true, and nothing is touched.
    EXPECT_TRUE(killProcessByName(child.name() + "x"));
    EXPECT_TRUE(killProcessByName(child.name().substr(0, 6)));
    EXPECT_TRUE(child.running());
}

TEST(ProcessByName, KillInterruptsFirst) {
    SleepingChild child;
    ASSERT_TRUE(child.running());
    EXPECT_TRUE(killProcessByName(upperCase(child.name())));
    // Ended, though not reaped yet: no longer running.
    EXPECT_FALSE(isProcessRunning(child.name()));
    EXPECT_EQ(child.endingSignal(), SIGINT);
}

TEST(ProcessByName, KillEndsAProgramThatIgnoresTheInterrupt) {
    SleepingChild child(SleepingChild::Interrupt::Ignored);
    ASSERT_TRUE(child.running());
    EXPECT_TRUE(killProcessByName(child.name()));
    EXPECT_EQ(child.endingSignal(), SIGKILL);
}

TEST(ProcessByName, ProcessesOfOtherUsersAreLeftAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process as another user";
    }
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const std::string name = "nrvOther" + std::to_string(::getpid());
    const std::string path = folder / name;
    std::filesystem::copy_file("/bin/sleep", path);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(127);
        }
        ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
        ::execl(path.c_str(), name.c_str(), "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 0);  // closed by exec
    ::close(ready[0]);
    std::error_code error;
    ASSERT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename(), name);

    EXPECT_FALSE(isProcessRunning(name));
    EXPECT_TRUE(killProcessByName(name));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);  // still running

    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
