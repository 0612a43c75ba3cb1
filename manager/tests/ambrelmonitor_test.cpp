// The suite monitor over the stand-ins: what each mode starts and with what
// arguments and environment, the order of its statuses, missing
// configuration and programs, stops with and without cooperation, the
// database's java processes, and its own end.

#include "http_client.h"
#include "suite/suite_paths.h"
#include "suite_monitor_fixture.h"

#include <QDir>
#include <QMetaType>
#include <QProcess>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

using namespace manager_testing;
using Role = SuiteStandins::Role;
using std::chrono::milliseconds;

namespace {

// The first three targets each have a process of their own, reached with processOf. kMonitor
// addresses the suite as a whole and takes the mode commands, so a helper that expects a child
// must not be given it.
constexpr Target kCorvane = AmbrelMonitor::Target_Corvane;
constexpr Target kDatabase = AmbrelMonitor::Target_Database;
constexpr Target kDashboard = AmbrelMonitor::Target_Dashboard;
constexpr Target kMonitor = AmbrelMonitor::Target_Monitor;

// The lists are compared whole, so order and count matter as much as the values. The default
// branch is the dashboard's, and kMonitor would fall into it without notice.
std::vector<std::string> expectedArguments(Target target, const SuiteStandins& standins) {
    switch (target) {
        case AmbrelMonitor::Target_Corvane:
            return {"--config", SuiteStandins::serverConfigPath(), "--captures", "/captures/here", "--capture-path",
                    "/captures/here", "--analyze-capture-path", "/analysed/there", "--from-manager"};
        case AmbrelMonitor::Target_Database:
            return {"-Epath.conf=" + SuiteStandins::databaseConfigFolder()};
        default:
            return {"-homepath", standins.root() + "/dashboard/grafana", "-config",
                    standins.root() + "/dashboard/grafana/conf/grafana.ini"};
    }
}

const char* programOf(Target target) {
    return target == AmbrelMonitor::Target_Corvane    ? "corvane"
           : target == AmbrelMonitor::Target_Database ? "elasticsearch"
                                                      : "grafana-server";
}

// One row of the mode table. Both lists are compared in order with the statuses, and together they
// name each of the three children once.
struct ModeCase {
    AmbrelMonitor::ambrelmonitor_command command;
    std::vector<Target> starts;
    std::vector<Target> disabled;
};

// The starting order in these rows is not the stopping order: the full local mode starts database,
// capture server, dashboard, and the test below expects it to stop capture server, dashboard,
// database.
const ModeCase kModes[] = {
    {AmbrelMonitor::Command_StartCaptureMachine, {kCorvane}, {kDatabase, kDashboard}},
    {AmbrelMonitor::Command_StartLocalFull, {kDatabase, kCorvane, kDashboard}, {}},
    {AmbrelMonitor::Command_StartDatabaseDashboard, {kDatabase, kDashboard}, {kCorvane}},
    {AmbrelMonitor::Command_StartDatabase, {kDatabase}, {kCorvane, kDashboard}},
    {AmbrelMonitor::Command_StartDashboard, {kDashboard}, {kCorvane, kDatabase}},
};

}  // namespace

// One monitor runs through the five modes in turn, so every round has to bring the suite down and
// empty both the statuses and the record before the next one begins.
TEST_F(SuiteMonitorTest, EachModeStartsItsChildrenAsTheTableSaysAndStopsThemAll) {
    standins.writeServerConfig();
    // Set once for every round. It shows up as -Xms8g -Xmx8g in the environment of those modes
    // that start the database.
    monitor->heapSizeGb = 8;
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.command);
        statuses.clear();
        monitor->Command(kMonitor, mode.command);
        // The starts' Starting and the Disabled parts come at once, in order.
        std::vector<StatusEvent> immediate;
        for (Target target : mode.starts) {
            immediate.emplace_back(target, AmbrelMonitor::Status_Starting);
        }
        for (Target target : mode.disabled) {
            immediate.emplace_back(target, AmbrelMonitor::Status_Disabled);
        }
        // Compared before the event loop has turned, so no Started can be in the list yet. For the
        // database mode it is database Starting, then corvane and dashboard Disabled.
        EXPECT_EQ(statuses, immediate);
        for (Target target : mode.starts) {
            // Started is the monitor's word, ready is the program's own entry in the record. The
            // arguments, the environment and the final signal are read from that record, so both
            // have to be there before going on.
            ASSERT_TRUE(waitForStatus(target, AmbrelMonitor::Status_Started));
            ASSERT_TRUE(processEventsUntil([&] { return !standins.events(programOf(target), "ready").empty(); }));
        }
        // The suite must not be reported down while children of the mode are running.
        EXPECT_EQ(countOf(kMonitor, AmbrelMonitor::Status_Stopped), 0u);

        for (Target target : mode.starts) {
            EXPECT_EQ(standins.events(programOf(target), "arg"), expectedArguments(target, standins))
                << programOf(target);
        }
        // Only a mode with the database has this environment to check. The heap options come first
        // and the configuration folder second, and the comparison holds that order.
        if (std::count(mode.starts.begin(), mode.starts.end(), kDatabase) > 0) {
            EXPECT_EQ(standins.events("elasticsearch", "env"),
                      (std::vector<std::string>{standins::recordEscaped("ES_JAVA_OPTS=-Xms8g -Xmx8g"),
                                                "ES_CONFIG=" + SuiteStandins::databaseConfigFolder()}));
        }
        // These two hold in every mode: a running dashboard or capture server records no
        // environment entries, and one that was not started has no record at all.
        EXPECT_TRUE(standins.events("grafana-server", "env").empty());
        EXPECT_TRUE(standins.events("corvane", "env").empty());

        // From here the list holds the stop alone, which lets the checks below count from its
        // beginning.
        statuses.clear();
        monitor->Command(kMonitor, AmbrelMonitor::Command_Stop);
        ASSERT_TRUE(waitForStatus(kMonitor, AmbrelMonitor::Status_Stopped));
        // Stopping in the order capture server, dashboard, database.
        std::vector<StatusEvent> stopping;
        for (Target target : {kCorvane, kDashboard, kDatabase}) {
            if (std::count(mode.starts.begin(), mode.starts.end(), target) > 0) {
                stopping.emplace_back(target, AmbrelMonitor::Status_Stopping);
            }
        }
        // Only the head of the list is compared, because the children's Stopped statuses follow in
        // whatever order the processes end. With all three started the head is three entries long,
        // with the database alone it is one.
        EXPECT_EQ(std::vector<StatusEvent>(statuses.begin(), statuses.begin() + stopping.size()), stopping);
        for (Target target : mode.starts) {
            EXPECT_EQ(countOf(target, AmbrelMonitor::Status_Stopped), 1u);
        }
        EXPECT_EQ(statuses.back(), StatusEvent(kMonitor, AmbrelMonitor::Status_Stopped));
        EXPECT_EQ(countOf(kMonitor, AmbrelMonitor::Status_Stopped), 1u);
        for (Target target : mode.starts) {
            // Signal 15 is SIGTERM: each child was asked to end and wrote its own last entry,
            // which a killed process could not have done.
            EXPECT_EQ(standins.events(programOf(target), "end"), std::vector<std::string>{"signal-15"});
        }
        // Left in place, the old ready entries would satisfy the next round's wait at once, and
        // its argument lists would follow on from these.
        standins.clearRecord();
    }
}

// heapSizeGb is left alone here, so the value seen is the monitor's default. It has to appear both
// in the child's environment and in the shown log line.
TEST_F(SuiteMonitorTest, DefaultHeapSizeIsTwoGigabytesBothWays) {
    monitor->Command(kDatabase, AmbrelMonitor::Command_Start);
    // Waits for both entries, the heap options and the configuration folder, before the first is
    // read by index.
    ASSERT_TRUE(processEventsUntil([&] { return standins.events("elasticsearch", "env").size() == 2; }));
    EXPECT_EQ(standins.events("elasticsearch", "env")[0], standins::recordEscaped("ES_JAVA_OPTS=-Xms2g -Xmx2g"));
    EXPECT_EQ(shownCount("Setting elastic (env) heap size: -Xms2g -Xmx2g"), 1);
}

TEST_F(SuiteMonitorTest, LocalFullAnswersOnTheConfiguredLoopbackPorts) {
    standins.writeServerConfig();
    monitor->Command(kMonitor, AmbrelMonitor::Command_StartLocalFull);
    ASSERT_TRUE(processEventsUntil([&] {
        return standins.events("elasticsearch", "serving").size() == 1 &&
               standins.events("grafana-server", "serving").size() == 1;
    }));
    const auto health =
        nerivo::testing::httpGet("http://127.0.0.1:" + std::to_string(standins.databasePort()) + "/_cluster/health");
    EXPECT_EQ(health.status, 200);
    // A plain search in the text, so the answer has to be written without a space after the colon.
    EXPECT_NE(health.body.find("\"status\":\"green\""), std::string::npos);
    const auto page = nerivo::testing::httpGet("http://127.0.0.1:" + std::to_string(standins.dashboardPort()) + "/");
    EXPECT_EQ(page.status, 200);
}

// The server configuration is deliberately not written. The message is expected as soon as Command
// returns, and the database and dashboard must start regardless.
TEST_F(SuiteMonitorTest, MissingServerConfigurationStartsTheModesOtherChildrenOnly) {
    monitor->Command(kMonitor, AmbrelMonitor::Command_StartLocalFull);
    EXPECT_EQ(shownCount(QStringLiteral("Unable to find user config file at: %1. Unable to run server")
                             .arg(QString::fromStdString(SuiteStandins::serverConfigPath()))),
              1);
    ASSERT_TRUE(waitForStatus(kDatabase, AmbrelMonitor::Status_Started));
    ASSERT_TRUE(waitForStatus(kDashboard, AmbrelMonitor::Status_Started));
    // A status for the capture server could still be on its way, so the loop runs a little longer
    // before its absence is checked.
    processEventsFor(milliseconds(200));
    // The capture server must have no status whatever here, neither Starting nor Disabled nor
    // Stopped.
    for (const StatusEvent& event : statuses) {
        EXPECT_NE(event.first, kCorvane);
    }
    EXPECT_EQ(monitor->processOf(kCorvane)->state(), QProcess::NotRunning);
    EXPECT_TRUE(standins.record("corvane").empty());
}

// This mode starts only the capture server, which has no configuration here. No child will ever
// finish and bring about the suite's Stopped, so it has to come from the command itself, before
// the event loop turns.
TEST_F(SuiteMonitorTest, ModeThatStartsNothingStillSaysTheSuiteIsDown) {
    monitor->Command(kMonitor, AmbrelMonitor::Command_StartCaptureMachine);
    EXPECT_EQ(statuses, (std::vector<StatusEvent>{{kDatabase, AmbrelMonitor::Status_Disabled},
                                                  {kDashboard, AmbrelMonitor::Status_Disabled},
                                                  {kMonitor, AmbrelMonitor::Status_Stopped}}));
}

// With the program file gone, Command still reports Starting as for a good start. The failure
// becomes known only when events are processed, and must then pass through the same Stopped
// statuses as an ordinary end.
TEST_F(SuiteMonitorTest, MissingProgramGoesFromStartingToStoppedThroughTheEventLoop) {
    std::filesystem::remove(standins.root() + "/dashboard/grafana/bin/grafana-server");
    monitor->Command(kMonitor, AmbrelMonitor::Command_StartDashboard);
    EXPECT_EQ(statuses, (std::vector<StatusEvent>{{kDashboard, AmbrelMonitor::Status_Starting},
                                                  {kCorvane, AmbrelMonitor::Status_Disabled},
                                                  {kDatabase, AmbrelMonitor::Status_Disabled}}));
    ASSERT_TRUE(waitForStatus(kMonitor, AmbrelMonitor::Status_Stopped));
    // Skips the three statuses already compared above. The child's Stopped has to come before the
    // suite's.
    EXPECT_EQ(std::vector<StatusEvent>(statuses.begin() + 3, statuses.end()),
              (std::vector<StatusEvent>{{kDashboard, AmbrelMonitor::Status_Stopped},
                                        {kMonitor, AmbrelMonitor::Status_Stopped}}));
}

TEST_F(SuiteMonitorTest, StopAsksPolitelyAndStoppingTwiceOnlyLogs) {
    monitor->Command(kDashboard, AmbrelMonitor::Command_Start);
    ASSERT_TRUE(waitForStatus(kDashboard, AmbrelMonitor::Status_Started));
    ASSERT_TRUE(processEventsUntil([&] { return !standins.events("grafana-server", "ready").empty(); }));
    // A second start of a running child must leave that process alone and only log.
    monitor->Command(kDashboard, AmbrelMonitor::Command_Start);
    EXPECT_EQ(shownCount("AmbrelMonitor::Command : Process is already running"), 1);

    statuses.clear();
    monitor->Command(kDashboard, AmbrelMonitor::Command_Stop);
    // Checked directly after the command: Stop reports Stopping and returns without waiting for
    // the child to end.
    EXPECT_EQ(statuses, (std::vector<StatusEvent>{{kDashboard, AmbrelMonitor::Status_Stopping}}));
    ASSERT_TRUE(waitForStatus(kMonitor, AmbrelMonitor::Status_Stopped));
    EXPECT_EQ(statuses, (std::vector<StatusEvent>{{kDashboard, AmbrelMonitor::Status_Stopping},
                                                  {kDashboard, AmbrelMonitor::Status_Stopped},
                                                  {kMonitor, AmbrelMonitor::Status_Stopped}}));
    EXPECT_EQ(standins.events("grafana-server", "end"), std::vector<std::string>{"signal-15"});

    // Emptied so that the check below can show that stopping a child that is not running emits no
    // status.
    statuses.clear();
    monitor->Command(kDashboard, AmbrelMonitor::Command_Stop);
    EXPECT_EQ(shownCount("AmbrelMonitor::Command : Process is not running"), 1);
    EXPECT_TRUE(statuses.empty());
    // The whole suite with nothing running: only that it is down.
    monitor->Command(kMonitor, AmbrelMonitor::Command_Stop);
    EXPECT_EQ(statuses, (std::vector<StatusEvent>{{kMonitor, AmbrelMonitor::Status_Stopped}}));
}

// The danger here is a late start report: a process stopped during its start can still announce
// that it started, and that must not put the part back to Started.
TEST_F(SuiteMonitorTest, ChildrenStoppedWhileStartingNeverShowStarted) {
    standins.writeServerConfig();
    // Run! then Stop before the event loop turns: all three still starting.
    monitor->Command(kMonitor, AmbrelMonitor::Command_StartLocalFull);
    monitor->Command(kMonitor, AmbrelMonitor::Command_Stop);
    ASSERT_TRUE(waitForStatus(kMonitor, AmbrelMonitor::Status_Stopped));
    // Whatever the children's own start reports afterwards, each part goes
    // Starting, Stopping, Stopped, and the suite is down once, at the end.
    for (Target target : {kCorvane, kDatabase, kDashboard}) {
        // The statuses of the three children may interleave, so each child's sequence is picked
        // out and compared by itself.
        std::vector<Status> seen;
        for (const StatusEvent& event : statuses) {
            if (event.first == target) {
                seen.push_back(event.second);
            }
        }
        // An exact comparison, so a Started in between or a repeated Stopped would both fail it.
        EXPECT_EQ(seen, (std::vector<Status>{AmbrelMonitor::Status_Starting, AmbrelMonitor::Status_Stopping,
                                             AmbrelMonitor::Status_Stopped}))
            << programOf(target);
    }
    EXPECT_EQ(statuses.back(), StatusEvent(kMonitor, AmbrelMonitor::Status_Stopped));
    EXPECT_EQ(countOf(kMonitor, AmbrelMonitor::Status_Stopped), 1u);

    // A later start of the same children shows them started again.
    statuses.clear();
    // Whatever held Started back after the early stop must not outlast that stop.
    monitor->Command(kMonitor, AmbrelMonitor::Command_StartLocalFull);
    for (Target target : {kCorvane, kDatabase, kDashboard}) {
        ASSERT_TRUE(waitForStatus(target, AmbrelMonitor::Status_Started)) << programOf(target);
    }
}

TEST_F(SuiteMonitorTest, ChildIgnoringTheStopIsKilledAtTheKillTime) {
    standins.setMode(Role::Dashboard, "stubborn");
    monitor->setKillTime(milliseconds(300));
    monitor->Command(kDashboard, AmbrelMonitor::Command_Start);
    // The child has to be fully up before it is asked to stop. SIGTERM ends a process by default,
    // so one that had not yet arranged to ignore it would end early.
    ASSERT_TRUE(processEventsUntil([&] { return !standins.events("grafana-server", "serving").empty(); }));
    monitor->Command(kDashboard, AmbrelMonitor::Command_Stop);
    ASSERT_TRUE(waitForStatus(kDashboard, AmbrelMonitor::Status_Stopped));
    EXPECT_TRUE(standins.events("grafana-server", "end").empty());
    EXPECT_EQ(monitor->processOf(kDashboard)->exitStatus(), QProcess::CrashExit);
}

TEST_F(SuiteMonitorTest, ChildIgnoringTheStopLivesUntilTheDefaultKillTime) {
    // The one run of the real ten seconds.
    standins.setMode(Role::Server, "stubborn");
    standins.writeServerConfig();
    monitor->Command(kCorvane, AmbrelMonitor::Command_Start);
    ASSERT_TRUE(waitForStatus(kCorvane, AmbrelMonitor::Status_Started));
    ASSERT_TRUE(processEventsUntil([&] { return !standins.events("corvane", "ready").empty(); }));
    // Taken before the command, so a slow machine can only lengthen the measured span, not shorten
    // it.
    const auto asked = std::chrono::steady_clock::now();
    monitor->Command(kCorvane, AmbrelMonitor::Command_Stop);
    // The longer limit has to stay well above the ten seconds, or the wait would give up before
    // the kill.
    ASSERT_TRUE(waitForStatus(kCorvane, AmbrelMonitor::Status_Stopped, std::chrono::seconds(40)));
    // A hundred milliseconds under the ten seconds leave room for timer inaccuracy.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(9900));
}

TEST_F(SuiteMonitorTest, EachDatabaseStopEndsOneJavaOfItsGroupOnly) {
    // A process of the same name outside the launcher's group.
    const std::string outsider = standins.path("java");
    std::filesystem::create_symlink(SUITE_STANDIN_PATH, outsider);
    QProcess stranger;
    stranger.start(QString::fromStdString(outsider), QStringList());
    ASSERT_TRUE(stranger.waitForStarted());

    monitor->Command(kDatabase, AmbrelMonitor::Command_Start);
    ASSERT_TRUE(processEventsUntil([&] { return standins.events("elasticsearch", "java").size() == 2; }));
    std::vector<pid_t> javas;
    for (const std::string& pid : standins.events("elasticsearch", "java")) {
        javas.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    monitor->Command(kDatabase, AmbrelMonitor::Command_Stop);
    ASSERT_TRUE(waitForStatus(kDatabase, AmbrelMonitor::Status_Stopped));
    ASSERT_TRUE(processEventsUntil([&] { return !processAlive(javas[0]) || !processAlive(javas[1]); }));
    // Time for a second java to end as well, which the next check would then catch.
    processEventsFor(milliseconds(300));
    // The two truth values are added: 2 would mean that neither process ended, 0 that both did.
    EXPECT_EQ(processAlive(javas[0]) + processAlive(javas[1]), 1);
    EXPECT_TRUE(processAlive(static_cast<pid_t>(stranger.processId())));
    stranger.kill();
    stranger.waitForFinished();
}

// The monitor's destructor has to see to the children itself, since the test runs no event loop
// while it works.
TEST_F(SuiteMonitorTest, EndingWithThreeStubbornChildrenTakesAboutThreeSecondsAndLeavesNoZombie) {
    standins.writeServerConfig();
    for (Role role : {Role::Server, Role::Database, Role::Dashboard}) {
        standins.setMode(role, "stubborn");
    }
    monitor->Command(kMonitor, AmbrelMonitor::Command_StartLocalFull);
    for (Target target : {kCorvane, kDatabase, kDashboard}) {
        ASSERT_TRUE(waitForStatus(target, AmbrelMonitor::Status_Started));
    }
    // The process ids must be collected now, because the processes can no longer be asked once the
    // monitor is gone.
    std::vector<pid_t> children;
    for (Target target : {kCorvane, kDatabase, kDashboard}) {
        ASSERT_TRUE(processEventsUntil([&] { return !standins.events(programOf(target), "ready").empty(); }));
        children.push_back(static_cast<pid_t>(monitor->processOf(target)->processId()));
    }
    const auto started = std::chrono::steady_clock::now();
    statuses.clear();
    // The list was emptied just before, so whatever arrives from here on comes from the
    // destructor.
    monitor.reset();
    // Three waits of a second each, then the kills; never the ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    for (pid_t child : children) {
        // A process that has ended but was not waited for keeps its entry in /proc, so a missing
        // entry shows that the child was also reaped.
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(child))) << child;
    }
    // Nothing after the three Stopping statuses reached the outside.
    processEventsFor(milliseconds(100));
    EXPECT_EQ(statuses.size(), 3u);
}

TEST_F(SuiteMonitorTest, EndingWithCooperativeChildrenStopsEachPolitely) {
    standins.writeServerConfig();
    monitor->Command(kMonitor, AmbrelMonitor::Command_StartLocalFull);
    for (Target target : {kCorvane, kDatabase, kDashboard}) {
        ASSERT_TRUE(waitForStatus(target, AmbrelMonitor::Status_Started));
    }
    for (Target target : {kCorvane, kDatabase, kDashboard}) {
        ASSERT_TRUE(processEventsUntil([&] { return !standins.events(programOf(target), "ready").empty(); }));
    }
    // The end entries are read directly afterwards with no further waiting, so the destructor must
    // return only after the children have ended.
    monitor.reset();
    for (const char* program : {"corvane", "elasticsearch", "grafana-server"}) {
        EXPECT_EQ(standins.events(program, "end"), std::vector<std::string>{"signal-15"}) << program;
    }
}

// Four calls and four log lines. Target 7 does not exist, a mode command does not suit a single
// child, and the suite refuses both the plain Start and the unknown number 42, hence the count of
// 2 for MonitorCommand.
TEST_F(SuiteMonitorTest, InvalidTargetsAndCommandsOnlyLog) {
    monitor->Command(static_cast<Target>(7), AmbrelMonitor::Command_Start);
    monitor->Command(kDashboard, AmbrelMonitor::Command_StartDatabase);
    monitor->Command(kMonitor, AmbrelMonitor::Command_Start);
    monitor->Command(kMonitor, static_cast<AmbrelMonitor::ambrelmonitor_command>(42));
    EXPECT_EQ(shownCount("AmbrelMonitor::Command : Invalid target"), 1);
    EXPECT_EQ(shownCount("AmbrelMonitor::Command : Invalid command"), 1);
    EXPECT_EQ(shownCount("AmbrelMonitor::MonitorCommand : Invalid command"), 2);
    EXPECT_TRUE(statuses.empty());
    for (Target target : {kCorvane, kDatabase, kDashboard}) {
        EXPECT_EQ(monitor->processOf(target)->state(), QProcess::NotRunning);
    }
    // Every line shown so far has to carry this source prefix, so filtering by it must drop none.
    EXPECT_EQ(shownLines().filter("[ambrelmonitor.cpp:").size(), shownLines().size());
}

TEST_F(SuiteMonitorTest, StatusPicturesAndRegisteredNames) {
    for (Target target : {kCorvane, kDatabase, kDashboard}) {
        // Seven status values for each of three children make 21 pictures that have to load.
        for (int status = 0; status <= 6; ++status) {
            EXPECT_FALSE(AmbrelMonitor::statusPixmap(target, static_cast<Status>(status)).isNull());
        }
    }
    EXPECT_TRUE(AmbrelMonitor::statusPixmap(kMonitor, AmbrelMonitor::Status_Started).isNull());
    // Qt finds a registered type by its spelling, so the short and the class-qualified name of
    // each enum both have to be known.
    for (const char* name : {"ambrelmonitor_target", "ambrelmonitor_status", "ambrelmonitor_command",
                             "AmbrelMonitor::ambrelmonitor_target", "AmbrelMonitor::ambrelmonitor_status",
                             "AmbrelMonitor::ambrelmonitor_command"}) {
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    }
}

TEST(SuiteControlSocket, OnlyARefusedSocketFileIsRemoved) {
    TempFolder folder;
    // Binds a socket file at the path and hands the descriptor to the caller, who has to close it.
    // Closing does not remove the file, which is how the stale one comes about.
    auto bound = [](const std::string& path, bool listening) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds. The address was zeroed before, so the
        // path stays terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(::listen(fd, 1), 0);
        }
        return fd;
    };
    const std::string live = folder / "live";
    const std::string stale = folder / "stale";
    const std::string plain = folder / "plain";
    // Kept open until the end of the test: the file counts as live only while somebody listens
    // behind it.
    const int server = bound(live, true);
    ::close(bound(stale, false));
    // An ordinary file, not a socket. It must survive even though no server answers there.
    writeWholeFile(plain, "keep");
    for (const std::string& path : {live, stale, plain}) {
        removeStaleControlSocket(QString::fromStdString(path));
    }
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(plain));
    // An abstract name leaves no file to remove.
    removeStaleControlSocket(QStringLiteral("stale"));
    ::close(server);
}

TEST_F(SuiteMonitorTest, ExitStatusCheckSpeaksOnlyOfACrash) {
    // Stands in for the message boxes and records what would have been asked, so it has to exist
    // before the first check runs.
    ScriptedPrompts prompts;
    QProcess::ExitStatus status = QProcess::NormalExit;
    monitor->CheckExitStatus(status);
    EXPECT_TRUE(prompts.asked.empty());
    status = QProcess::CrashExit;
    monitor->CheckExitStatus(status);
    // Stops the test when no box came, since the lines below index the list.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "We're sorry");
    EXPECT_EQ(prompts.asked[0].text, "Ambrel crashed");
    EXPECT_EQ(shownCount("AmbrelMonitor::Exit status crash"), 1);
}
