// Starting and stopping the analysis program, with the stand-in as the
// program: retries, the running check, the stop protocol and its fall-backs,
// and programs of the same name that this server did not start.

#include "analyzer_fixture.h"
#include "checked_when_ended.h"
#include "peers/command_line.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>

extern char** environ;

namespace corvane::testing {
namespace {

class SentinelTest : public AnalyzerTest {
protected:
    // A command the stand-in accepts and then runs on until stopped.
    Sentinel runningCommand() const {
        Sentinel sentinel;
        sentinel.command = quoteArgument(SENTINEL_STANDIN_PATH) + " /c --interface \"eth0\" --dns-mode 1";
        return sentinel;
    }

    static bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }
};

TEST_F(SentinelTest, ResultTextsAsTheDashboardShowsThem) {
    const std::vector<std::pair<int32_t, std::string>> texts = {
        {0, "Sucessfully executed command"}, {1, "Error executing command"}, {2, "Invalid command"},
        {3, "It is already running"},        {4, "It  is already stopped"}, {5, "It will remain running"},
        {6, "Unable to execute command"},    {7, "Unhandled error type"},   {-1, "Unhandled error type"},
    };
    for (const auto& [code, text] : texts) {
        EXPECT_EQ(Sentinel::resultText(code), text) << code;
    }
}

TEST_F(SentinelTest, DefaultsOfTheSettings) {
    Sentinel sentinel;
    EXPECT_EQ(sentinel.dns, 1);
    EXPECT_EQ(sentinel.arp_stats, 1);
    EXPECT_EQ(sentinel.pkt_stats, 1);
    EXPECT_EQ(sentinel.es_host, "localhost");
    EXPECT_EQ(sentinel.es_port, "9200");
    EXPECT_EQ(sentinel.es_index, "ambrel");
    EXPECT_EQ(sentinel.es_type, "nerivo");
    EXPECT_EQ(sentinel.http_host, "localhost");
    EXPECT_EQ(sentinel.http_port, "8081");
    EXPECT_EQ(sentinel.command, "");
}

TEST_F(SentinelTest, StartsOnceAndStopsThroughItsInput) {
    Sentinel::setWaits({100ms, 1000ms, 2000ms, 10s});
    Sentinel sentinel = runningCommand();
    EXPECT_EQ(sentinel.start(), Sentinel::Success);
    EXPECT_TRUE(Sentinel::isRunning());
    EXPECT_EQ(sentinel.start(), Sentinel::AlreadyRunning);
    ASSERT_TRUE(firstRunRecorded("ready"));

    EXPECT_EQ(Sentinel::stop(), Sentinel::Success);
    EXPECT_FALSE(Sentinel::isRunning());
    const auto all = runs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].input, "STOP\r\n");
    EXPECT_EQ(all[0].events, (std::vector<std::string>{"ready", "stop-line", "eof"}));
    EXPECT_EQ(all[0].end, "STOP");
    EXPECT_EQ(log_.count("Executing Sentinel Command : " + sentinel.command), 1u);
    for (const char* line : {"[Sentinel Stop] Stopping...", "Killing sentinel - Writing to std::in",
                             "Killing sentinel - Closing std::in handle", "Killed sentinel gracefully (WINDOWS)"}) {
        EXPECT_TRUE(log_.contains(line)) << line;
    }
    EXPECT_FALSE(log_.contains("Going to try hand kill"));
}

TEST_F(SentinelTest, AProgramThatIgnoresStopAndInterruptIsKilled) {
    ::setenv("SENTINEL_STANDIN_MODE", "stubborn", 1);
    Sentinel sentinel = runningCommand();
    EXPECT_EQ(sentinel.start(), Sentinel::Success);
    ASSERT_TRUE(firstRunRecorded("ready"));
    const pid_t pid = runs().at(0).pid;

    EXPECT_EQ(Sentinel::stop(), Sentinel::Success);
    EXPECT_FALSE(Sentinel::isRunning());
    EXPECT_FALSE(processExists(pid));
    const StandinRun run = runs().at(0);
    EXPECT_EQ(run.input, "STOP\r\n");
    EXPECT_TRUE(run.has("eof"));
    EXPECT_EQ(run.end, "");  // no chance to write anything: SIGKILL
    EXPECT_EQ(log_.count("Killing sentinel - Waiting..."), static_cast<size_t>(Sentinel::kStopWaits));
    EXPECT_TRUE(log_.contains("Killing sentinel - Going to try hand kill"));
    EXPECT_TRUE(log_.contains("Killed Sentinel by name"));
}

TEST_F(SentinelTest, AProgramThatEndsBeforeTheCheckCountsByHowItEnded) {
    // Each attempt is checked once its program has ended.
    Sentinel::setWaits(checkedWhenEnded());
    const std::string capture = folder_ / "short.pcap";
    std::ofstream(capture) << "a short capture";
    const std::string program = quoteArgument(SENTINEL_STANDIN_PATH) + " /c";
    struct Case {
        const char* title;
        const char* mode;
        std::string command;
        Sentinel::Result result;
        size_t launches;
        std::string end;
    };
    const std::vector<Case> cases = {
        {"an analysis done with status 0", nullptr,
         program + " --interface " + quoteArgument(capture) + " --shutdown-when-done --dns-mode 1", Sentinel::Success,
         1, "done"},
        {"ended at once with status 0", "exit-at-once", program + " --dns-mode 1", Sentinel::Success, 1,
         "exit-at-once"},
        {"status 2", nullptr, program + " --no-such-option", Sentinel::Error, 5, "usage"},
        {"killed by a signal", "crash", program + " --dns-mode 1", Sentinel::Error, 5, "crash"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        ::unlink(recordFile().c_str());
        if (test.mode) {
            ::setenv("SENTINEL_STANDIN_MODE", test.mode, 1);
        }
        const ServerLog log;
        Sentinel sentinel;
        sentinel.command = test.command;
        EXPECT_EQ(sentinel.start(), test.result);
        ::unsetenv("SENTINEL_STANDIN_MODE");
        const std::vector<StandinRun> all = runs();
        ASSERT_EQ(all.size(), test.launches);
        for (const StandinRun& run : all) {
            EXPECT_EQ(run.end, test.end);
        }
        EXPECT_EQ(log.count("Sentinel failed to start, retrying..."), test.result == Sentinel::Success ? 0u : 5u);
        EXPECT_FALSE(Sentinel::isRunning());
    }
}

TEST_F(SentinelTest, ACommandThatWouldBeCutIsNeverRun) {
    // The stand-in takes any value after --http-nerivo-index: the padding.
    const std::string head = runningCommand().command + " --http-nerivo-index ";
    const auto ofLength = [&](size_t length) { return head + std::string(length - head.size(), 'a'); };
    std::string withNul = ofLength(head.size() + 20);
    withNul[head.size() + 10] = '\0';
    struct Case {
        const char* title;
        std::string command;
        Sentinel::Result result;
        size_t launches;
    };
    const std::vector<Case> cases = {
        {"1,999 characters", ofLength(Sentinel::kMaxLaunchedCommand), Sentinel::Success, 1},
        {"2,000 characters", ofLength(Sentinel::kMaxLaunchedCommand + 1), Sentinel::Error, 0},
        {"a NUL", withNul, Sentinel::Error, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        ::unlink(recordFile().c_str());
        const ServerLog log;
        Sentinel sentinel;
        sentinel.command = test.command;
        EXPECT_EQ(sentinel.start(), test.result);
        if (test.launches == 0) {
            EXPECT_EQ(log.count("ERROR: Refused to run Sentinel"), 1u) << log.text();
            // A single attempt refuses it as well.
            EXPECT_EQ(sentinel.launch(), 0);
        }
        if (test.launches != 0) {
            // The start answers once the program runs, not once it has written.
            ASSERT_TRUE(firstRunRecorded("ready"));
        }
        const std::vector<StandinRun> all = runs();
        if (test.launches == 0) {
            EXPECT_TRUE(all.empty());
            EXPECT_FALSE(log.contains("Executing Sentinel Command"));
        } else {
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all[0].argv, splitCommandLine(test.command));
            EXPECT_FALSE(log.contains("Refused to run Sentinel"));
        }
        Sentinel::stop();
    }
}

TEST_F(SentinelTest, AProgramThatCannotBeStartedIsTriedFiveTimes) {
    Sentinel sentinel;
    sentinel.command = "\"" + folder_ / "missing" + "\" /c";
    EXPECT_EQ(sentinel.start(), Sentinel::Error);
    EXPECT_EQ(log_.count("Could not start Tessaly process: 2"), 5u);
}

TEST_F(SentinelTest, StopWithNothingStartedAnswersAtOnce) {
    Sentinel::setWaits(Sentinel::Waits{});
    EXPECT_EQ(Sentinel::stop(), Sentinel::Success);
    EXPECT_TRUE(log_.contains("Killed sentinel gracefully (WINDOWS)"));
    EXPECT_FALSE(log_.contains("Writing to std::in"));
    EXPECT_FALSE(log_.contains("Waiting..."));
}

TEST_F(SentinelTest, StopAfterTheProgramDiedIsAFailedWriteNotTheServersEnd) {
    Sentinel sentinel = runningCommand();
    EXPECT_EQ(sentinel.start(), Sentinel::Success);
    ASSERT_TRUE(firstRunRecorded("ready"));
    ::kill(runs().at(0).pid, SIGTERM);
    ASSERT_TRUE(firstRunRecorded("signal-15"));
    ASSERT_TRUE(eventually([] { return !Sentinel::isRunning(); }, 20s));

    EXPECT_EQ(Sentinel::stop(), Sentinel::Success);
    EXPECT_TRUE(log_.contains("Could not kill tessaly by writing to stdin with err: " + std::to_string(EPIPE)));
    EXPECT_TRUE(log_.contains("Killed sentinel gracefully (WINDOWS)"));
}

TEST_F(SentinelTest, ARelaunchEndsTheInputOfTheOneBefore) {
    Sentinel sentinel = runningCommand();
    sentinel.launch();
    ASSERT_TRUE(firstRunRecorded("ready"));
    sentinel.launch();
    ASSERT_TRUE(firstRunRecorded("EOF"));
    ASSERT_TRUE(eventually([&] { return runs().size() == 2 && runs()[1].has("ready"); }, 20s));
    EXPECT_TRUE(Sentinel::isRunning());

    EXPECT_EQ(Sentinel::stop(), Sentinel::Success);
    EXPECT_EQ(runs()[1].input, "STOP\r\n");
}

TEST_F(SentinelTest, AProgramOfTheSameNameStartedByOthersIsLeftAlone) {
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    std::string program = SENTINEL_STANDIN_PATH;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ASSERT_TRUE(firstRunRecorded("ready"));

    EXPECT_FALSE(Sentinel::isRunning());
    EXPECT_EQ(Sentinel::stop(), Sentinel::Success);
    EXPECT_TRUE(processExists(pid));
    EXPECT_EQ(runs().at(0).end, "");
    EXPECT_EQ(runs().at(0).input, "");

    ::close(input[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(runs().at(0).end, "EOF");
}

}  // namespace
}  // namespace corvane::testing
