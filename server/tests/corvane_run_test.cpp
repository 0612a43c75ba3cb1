// The built program in its run modes, on a private emulator: the database
// clean-up, the daemon and its control socket, the debug wait, signals and
// the bind address.

#include "corvane_process.h"
#include "emulator_process.h"
#include "eventually.h"
#include "http_client.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace corvane::testing {
namespace {

using nerivo::testing::EmulatorProcess;
using nerivo::testing::httpGet;
using nerivo::testing::HttpRequest;
using nerivo::testing::httpRequest;

// Logged once the server is up. Tests wait for it before they connect or send a signal, as either
// could otherwise come too early.
constexpr const char* kRunning = "Server running";

// Connects to the control socket as a client; -1 when nothing listens.
int connectControl(const std::string& name) {
    // This socket type keeps message boundaries: two bytes sent together arrive as one message of
    // 2 bytes, on which the daemon's check for exactly one byte depends.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name starts at the second byte and the first stays zero, which on Linux means an
    // abstract name: it lives outside the file system and vanishes with its last socket.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // Every byte within the length belongs to an abstract name, trailing zeros included, so the
    // length has to be exact. For the name "abc" it is 2 + 1 + 3 = 6; passing the full size of the
    // structure would address a different name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// An empty message is not sent at all: the connection is opened and closed again, which the server
// counts as 0 bytes. A failed ASSERT leaves only this helper, and the calling test runs on.
void sendControl(const std::string& name, const std::string& message) {
    const int fd = connectControl(name);
    ASSERT_GE(fd, 0);
    if (!message.empty()) {
        ASSERT_EQ(::send(fd, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    }
    ::close(fd);
}

// Another user (nobody) listening on a control socket name before the
// server does. Needs root to switch users; started() is false otherwise.
class ForeignListener {
public:
    // Returns only when the child is listening or has failed, so a server started afterwards is
    // sure to find the name taken if started() is true.
    explicit ForeignListener(const std::string& name) {
        if (::geteuid() != 0) {
            return;
        }
        // The ready pipe carries one byte from the child once it listens. The finish pipe never
        // carries a byte: closing its write end is the message.
        int ready[2];
        int finish[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(finish, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        // The child closes its own copy of the finish pipe's write end, as otherwise its read in
        // listenAsNobody would never see the end. It leaves through _exit, so the test program's
        // exit handlers and buffered output do not run twice.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(finish[1]);
            ::_exit(listenAsNobody(name, ready[1], finish[0]));
        }
        ::close(ready[1]);
        ::close(finish[0]);
        // Kept open for as long as the child is to listen; end() closes it.
        finish_ = finish[1];
        char byte = 0;
        // Since the parent has closed its copy of the write end, a child that fails before
        // listening makes this read return 0 instead of blocking for ever.
        started_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignListener() { end(); }

    bool started() const { return started_; }
    // Ends the listener: 0 when no connection brought it a byte, 3 when one
    // did.
    int end() {
        // Allows a second call: the destructor calls this again after a test has done so, and pid_
        // is -1 by then. The same answer, -1, is given when no child was started.
        if (pid_ <= 0) {
            return -1;
        }
        ::close(finish_);
        // Waiting here also means that the child has looked at all its pending connections before
        // the result is judged.
        int status = -1;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Runs in the child: only system calls from here on.
    static int listenAsNobody(const std::string& name, int ready, int finish) {
        // The group has to be changed first, because after setuid the process no longer has the
        // right to do it. The number 65534 is also the uid that the tests expect in the messages.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            return 1;
        }
        // Non-blocking, so that the accept loop at the end stops with -1 when no connection is
        // left, instead of waiting for another.
        const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        // Both steps come before the ready byte. Connections made from then on wait in the queue,
        // up to the backlog of 16, until the listener is told to finish.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 16) != 0) {
            return 2;
        }
        if (::write(ready, "r", 1) != 1) {
            return 2;
        }
        char byte = 0;
        // Blocks until the parent closes its end, when read returns 0. Only then are the
        // connections looked at.
        while (::read(finish, &byte, 1) > 0) {
        }
        // Whatever connected has sent all it will by now.
        int client = -1;
        while ((client = ::accept4(listener, nullptr, nullptr, 0)) >= 0) {
            // The accepted socket is a blocking one, so MSG_DONTWAIT is needed to get past a
            // client that connected, stayed open and sent nothing.
            if (::recv(client, &byte, 1, MSG_DONTWAIT) > 0) {
                return 3;
            }
            ::close(client);
        }
        return 0;
    }

    pid_t pid_ = -1;
    int finish_ = -1;
    bool started_ = false;
};

// Gives each test its own emulator, folders and port. The servers are local variables of the
// tests, so they are gone before the folders they refer to are removed.
class CorvaneRunTest : public ::testing::Test {
protected:
    // Chosen anew for each test, so a port still held by an earlier server does no harm. It is
    // kept as text, since it is only ever put into arguments, URLs and YAML.
    void SetUp() override { port_ = std::to_string(freePort()); }

    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + port_ + path;
    }
    // The additional options come last, behind the mode and the port.
    std::vector<std::string> serving(const std::string& mode, std::vector<std::string> more = {}) const {
        std::vector<std::string> arguments = {"--mode", mode, "--port", port_};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    // The second message is searched from where the first was found, so the check covers their
    // order as well as their presence. The ASSERT ends only this helper; without it the second
    // search would start from an invalid position.
    static void expectOrderlyShutdown(const CorvaneProcess& server) {
        const std::string log = server.log();
        const size_t closing = log.find("WARNING: Closing Server...");
        ASSERT_NE(closing, std::string::npos) << log;
        EXPECT_NE(log.find("Finishing server...", closing), std::string::npos) << log;
    }

    EmulatorProcess emulator_;
    CorvaneFolders folders_;
    std::string port_;
};

// Runs a server first so that the database has its tables, then cleans up in the same folders. The
// last part does the same in folders where no server ever ran, which must end with status 6.
TEST_F(CorvaneRunTest, CleanupEmptiesTheDatabaseWithoutTouchingDevices) {
    {
        // A served run lays the schema out; its rows are then cleaned.
        CorvaneProcess server(folders_, serving("daemon"));
        ASSERT_TRUE(server.waitForLog(kRunning)) << server.output();
        server.signal(SIGTERM);
        // The server must have ended before the clean-up opens the same database, and a failed
        // shutdown would make the results below meaningless.
        ASSERT_EQ(server.waitExit(), 0);
    }
    emulator_.mark();
    const CorvaneRun cleanup = runCorvane(folders_, {"--mode", "cleanup"});
    EXPECT_EQ(cleanup.status, 0) << cleanup.output;
    // The output of a start without arguments begins with this line, so its absence is taken as
    // the sign that the device library stayed untouched.
    EXPECT_EQ(cleanup.output.find("Halvorn\n"), std::string::npos) << "the device library was started";
    EXPECT_TRUE(emulator_.requests().empty());

    // Without tables the flush fails, and its code is the exit status.
    CorvaneFolders fresh;
    EXPECT_EQ(runCorvane(fresh, {"--mode", "cleanup"}).status, 6);
}

TEST_F(CorvaneRunTest, ExitsBeforeServingShutNothingDown) {
    // Each case runs in folders of its own, so the clean-up finds no tables and the stop finds no
    // server, whatever ran before. The help case also names a run mode, to show that --help wins
    // over it.
    struct Case {
        const char* title;
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Case> cases = {
        {"no run mode", {"--port", port_}, 1},
        {"cleanup without tables", {"--mode", "cleanup"}, 6},
        {"stop without a server", {"--mode", "stop"}, 1},
        {"help", {"--mode", "debug", "--help"}, 0},
    };
    for (const Case& test : cases) {
        // Adds the title to the failures below, which would otherwise look alike for all cases.
        SCOPED_TRACE(test.title);
        CorvaneFolders folders;
        const CorvaneRun run = runCorvane(folders, test.arguments);
        EXPECT_EQ(run.status, test.status) << run.output;
        const std::string log = readWholeFile(folders.logFile());
        EXPECT_EQ(log.find("Finishing server..."), std::string::npos) << log;
        EXPECT_EQ(log.find("Failed to cleanup Nerivo API"), std::string::npos) << log;
        EXPECT_EQ(log.find("Closing Server..."), std::string::npos) << log;
        // Nor does a run that does not serve make folders.
        EXPECT_FALSE(std::filesystem::exists(folders.home() + "/Documents")) << run.output;
    }
}

// Follows one daemon from start to stop, using a second run of the same program to stop it. Both
// share folders_, and with it the control socket name, which is how the stop run finds the server.
TEST_F(CorvaneRunTest, DaemonServesUntilStopIsSent) {
    CorvaneProcess server(folders_, serving("daemon"));
    ASSERT_TRUE(server.waitForLog(kRunning)) << server.output();
    const auto answer = httpGet(url("/"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "Corvane Alive");
    // The run that serves makes its captures tree.
    EXPECT_TRUE(std::filesystem::is_directory(folders_.home() + "/Documents/Ambrel/captures"));
    EXPECT_TRUE(std::filesystem::is_directory(folders_.home() + "/Documents/Ambrel/analyzed_captures"));

    const CorvaneRun stop = runCorvane(folders_, {"--mode", "stop"});
    EXPECT_EQ(stop.status, 0) << stop.output;
    EXPECT_EQ(server.waitExit(), 0);
    expectOrderlyShutdown(server);

    // The same command again: the first server's name is gone with its process, so the answer is
    // now status 1 instead of 0.
    const CorvaneRun none = runCorvane(folders_, {"--mode", "stop"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("[Daemon] No running server to stop\n"), std::string::npos) << none.output;
}

// Sends the daemon two bytes, no byte and, if possible, a byte from another user, and it must
// outlive all three. Each message is awaited in the log before the next is sent, so a later stop
// cannot be the late effect of an earlier one.
TEST_F(CorvaneRunTest, OnlyOneByteFromTheSameUserStopsTheDaemon) {
    CorvaneProcess server(folders_, serving("daemon"));
    ASSERT_TRUE(server.waitForLog(kRunning)) << server.output();

    sendControl(folders_.socketName(), "xy");
    ASSERT_TRUE(server.waitForLog("ignored a message of 2 bytes")) << server.log();
    sendControl(folders_.socketName(), "");
    ASSERT_TRUE(server.waitForLog("ignored a message of 0 bytes")) << server.log();
    // Only root can become another user. Run by anyone else, the test leaves this part out without
    // a notice and still checks the rest.
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Another user, nobody.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(2);
            }
            // The child inherits the name but not the user: the server is to see the connection as
            // coming from nobody. MSG_NOSIGNAL below keeps a connection already closed by the
            // server from killing the child.
            const int fd = connectControl(folders_.socketName());
            // The server may drop the connection before the byte is sent.
            if (fd >= 0) {
                ::send(fd, "x", 1, MSG_NOSIGNAL);
            }
            ::_exit(fd >= 0 ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        // Zero means a normal exit with code 0. A child that could not switch users exits with 2
        // and one that could not connect with 1, and in both cases the server was not put to the
        // test.
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(server.waitForLog("ignored a client of another user")) << server.log();
    }
    EXPECT_TRUE(server.running());
    EXPECT_EQ(httpGet(url("/getStatus")).status, 200);

    // One byte from the same user, the only message that counts as a stop.
    sendControl(folders_.socketName(), "x");
    EXPECT_EQ(server.waitExit(), 0);
    expectOrderlyShutdown(server);
}

// Checks both sides of a name held by someone else: the server starts without its control socket,
// and the stop run sends nothing to the stranger.
TEST_F(CorvaneRunTest, StopIsNotSentToAnotherUsersListener) {
    // Has to come before the server, which would otherwise take the name itself.
    ForeignListener squatter(folders_.socketName());
    if (!squatter.started()) {
        GTEST_SKIP() << "cannot switch to another user (needs root) to hold the control socket name";
    }
    CorvaneProcess server(folders_, serving("daemon"));
    ASSERT_TRUE(server.waitForLog(kRunning)) << server.output();
    EXPECT_NE(server.log().find("ERROR: Control socket '" + folders_.socketName() +
                                "' is held by another user (uid 65534): stop this server with SIGTERM"),
              std::string::npos)
        << server.log();

    // Gets the same folders and so the same name, but this time the name leads to the other user's
    // listener. It must notice the foreign uid and give up with 1.
    const CorvaneRun stop = runCorvane(folders_, {"--mode", "stop"});
    EXPECT_EQ(stop.status, 1) << stop.output;
    EXPECT_NE(stop.output.find("[Daemon] Control socket '" + folders_.socketName() +
                               "' is held by another user (uid 65534), not by the server: stop not sent\n"),
              std::string::npos)
        << stop.output;
    // Called after the stop run has ended, so whatever that run sent is already waiting in the
    // listener's queue. A result of 3 would mean that a byte got through.
    EXPECT_EQ(squatter.end(), 0) << "the squatter got a byte";
    EXPECT_TRUE(server.running());
    EXPECT_EQ(httpGet(url("/getStatus")).status, 200);
    // Without a control socket a signal is the remaining way to end this server.
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(), 0);
}

TEST_F(CorvaneRunTest, SecondDaemonOnATakenPortExitsWithZero) {
    CorvaneProcess first(folders_, serving("daemon"));
    ASSERT_TRUE(first.waitForLog(kRunning)) << first.output();

    // Separate folders give the second daemon its own log and control socket name, which leaves
    // the port as the only thing the two compete for.
    CorvaneFolders other;
    CorvaneProcess second(other, serving("daemon"));
    // A failed start on a taken port still ends with 0 and with the usual shutdown messages, so
    // the status alone does not reveal it; the error in the log does.
    EXPECT_EQ(second.waitExit(), 0);
    EXPECT_NE(second.log().find("ERROR: Server failed to start. Check your configuration"), std::string::npos)
        << second.log();
    expectOrderlyShutdown(second);
    EXPECT_TRUE(first.running());
}

// Lets three short runs use the log file of a running server and checks that its lines survive,
// while the server itself must have dropped what an earlier run had left.
TEST_F(CorvaneRunTest, RunsThatDoNotServeLeaveTheServersLogWhole) {
    writeWholeFile(folders_.logFile(), "line of an earlier server\n");
    CorvaneProcess server(folders_, serving("daemon"));
    ASSERT_TRUE(server.waitForLog(kRunning)) << server.output();
    // Taken once the server is up, as the part of the log that must still be there, unchanged, at
    // the end.
    const std::string before = server.log();
    // The server that took over dropped the earlier run's lines, not its own.
    EXPECT_EQ(before.find("line of an earlier server"), std::string::npos) << before;
    EXPECT_NE(before.find("Starting in DAEMON mode"), std::string::npos) << before;

    // Same log file: help, a start on the taken port, a database clean-up.
    const std::vector<std::vector<std::string>> runs = {
        {"--help"},
        serving("daemon"),
        {"--mode", "cleanup"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments.front());
        CorvaneProcess run(folders_, arguments);
        // Only that the run ends is checked, not its status; the other tests cover the statuses.
        EXPECT_TRUE(run.waitExit().has_value());
    }
    EXPECT_TRUE(server.running());
    // The server goes on writing after them.
    sendControl(folders_.socketName(), "xy");
    ASSERT_TRUE(server.waitForLog("ignored a message of 2 bytes")) << server.log();
    const std::string after = server.log();
    // The log may have grown, but it must still begin with the earlier snapshot, character for
    // character.
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
    // If another run had cut the file short, the server writing on at its old position would leave
    // a gap, and a gap in a file reads as NUL characters.
    EXPECT_EQ(after.find('\0'), std::string::npos);
}

// Starts two daemons that differ in port and folders but share the control socket name. The second
// fails to get the name, reports it in its output and log, and serves all the same.
TEST_F(CorvaneRunTest, DaemonWithoutControlSocketServesUntilTerminated) {
    CorvaneProcess first(folders_, serving("daemon"));
    ASSERT_TRUE(first.waitForLog(kRunning)) << first.output();

    // Same socket name, another port: the name is taken.
    CorvaneFolders other(folders_.socketName());
    CorvaneProcess second(other, {"--mode", "daemon", "--port", std::to_string(freePort())});
    ASSERT_TRUE(second.waitForLog(kRunning)) << second.output();
    EXPECT_NE(second.output().find("[Daemon] Failed to create pipe\n"), std::string::npos) << second.output();
    EXPECT_NE(second.log().find("ERROR: Failed to create control socket"), std::string::npos) << second.log();

    // The stop byte reaches the first daemon only.
    sendControl(folders_.socketName(), "x");
    EXPECT_EQ(first.waitExit(), 0);
    // The byte has ended the first daemon, so it was delivered; the second, which does not hold
    // the name, must not have noticed.
    EXPECT_TRUE(second.running());
    second.signal(SIGTERM);
    EXPECT_EQ(second.waitExit(), 0);
    expectOrderlyShutdown(second);
}

// Checks the whole course on a terminal: switched to single keys while waiting, ended by a key,
// and put back as it was.
TEST_F(CorvaneRunTest, DebugOnATerminalStopsAtAKey) {
    CorvaneProcess server(folders_, serving("debug"), Input::Terminal);
    ASSERT_TRUE(server.waitForLog("Server running, press any key to stop....")) << server.output();
    EXPECT_EQ(httpGet(url("/")).status, 200);
    // The terminal is switched to single keys just after the line above.
    EXPECT_TRUE(nerivo::testing::eventually([&] { return !server.terminalIsCanonical(); }, std::chrono::seconds(30)));
    // Types a key on each round until the program is gone, so the test does not hang on whether
    // the very first one is read. The result of type() is ignored, because the program may end
    // between the check and the write.
    EXPECT_TRUE(nerivo::testing::eventually(
        [&] {
            if (!server.running()) {
                return true;
            }
            server.type('k');
            return false;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(server.waitExit(), 0);
    // Line input and echo must both be on again after the exit, or a user's shell would be left
    // with a terminal that shows nothing typed.
    EXPECT_TRUE(server.terminalIsCanonical());
    expectOrderlyShutdown(server);
}

// Standard input is /dev/null here, where a read ends at once. The server must not take that for a
// key press.
TEST_F(CorvaneRunTest, DebugWithoutTerminalRunsUntilTerminated) {
    CorvaneProcess server(folders_, serving("debug"));
    ASSERT_TRUE(server.waitForLog("Server running, press any key to stop....")) << server.output();
    // Several requests in a row, so that a server about to stop by itself has a chance to be
    // caught at it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(httpGet(url("/getStatus")).body, "Corvane Alive");
    }
    EXPECT_TRUE(server.running());
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(), 0);
    expectOrderlyShutdown(server);
}

// On the command line an unknown mode is refused with 255; in the YAML file it leads to a server
// that waits like the debug mode but logs neither of the "Starting in" lines. It is ended with
// SIGINT, which the other tests do not use.
TEST_F(CorvaneRunTest, UnknownYamlModeRunsAsStartUntilInterrupted) {
    writeWholeFile(folders_.path("f.yml"), "general:\n  mode: bogus\nserver:\n  port: " + port_ + "\n");
    CorvaneProcess server(folders_, {"--config", folders_.path("f.yml")});
    ASSERT_TRUE(server.waitForLog("Server running, press any key to stop....")) << server.output();
    EXPECT_NE(server.log().find("Received START command"), std::string::npos);
    EXPECT_EQ(server.log().find("Starting in"), std::string::npos);
    server.signal(SIGINT);
    EXPECT_EQ(server.waitExit(), 0);
    expectOrderlyShutdown(server);
}

TEST_F(CorvaneRunTest, HostBindsOneAddressAndBindAllEvery) {
    {
        CorvaneProcess server(folders_, serving("daemon", {"--host", "127.0.0.1"}));
        ASSERT_TRUE(server.waitForLog(kRunning)) << server.output();
        EXPECT_NE(server.log().find("IPv4 host specified : 127.0.0.1"), std::string::npos);
        EXPECT_EQ(httpGet(url("/", "127.0.0.1")).status, 200);
        EXPECT_EQ(httpGet(url("/", "127.0.0.2")).status, 0);
        server.signal(SIGTERM);
        // The next server uses the same port, so this one has to be gone first.
        ASSERT_EQ(server.waitExit(), 0);
    }
    CorvaneFolders other;
    // Both options are given on purpose: --bindall must win, so the log does not mention the host
    // and the second address answers too.
    CorvaneProcess server(other, serving("daemon", {"--bindall", "--host", "127.0.0.1"}));
    ASSERT_TRUE(server.waitForLog(kRunning)) << server.output();
    EXPECT_EQ(server.log().find("IPv4 host specified"), std::string::npos) << server.log();
    EXPECT_EQ(httpGet(url("/", "127.0.0.2")).status, 200);
}

}  // namespace
}  // namespace corvane::testing
