// The "Capture Machine" mode with the built capture server on a free
// loopback port and the test's own emulator.

#include "corvane_process.h"
#include "emulator_process.h"
#include "eventually.h"
#include "http_client.h"
#include "suite_monitor_fixture.h"

using namespace manager_testing;

// The emulator and the folders are locals, destroyed before the fixture's TearDown, so the server
// has to be stopped within the test body.
TEST_F(SuiteMonitorTest, CaptureMachineRunsTheBuiltServerAndStopsItThroughItsShutdown) {
    nerivo::testing::EmulatorProcess emulator;
    corvane::testing::CorvaneFolders folders;
    const int port = corvane::testing::freePort();
    // The variables and the configuration file must be in place before the start command, as the
    // server reads its port from there.
    standins.setVariable("AMBREL_CORVANE", CORVANE_PATH);
    standins.setVariable("CORVANE_INSTALL_DIR", folders.install());
    standins.setVariable("CORVANE_LOG_FILE", folders.logFile());
    standins.setVariable("CORVANE_CONTROL_SOCKET", folders.socketName());
    standins.setVariable("NERIVO_FIRMWARE_DIR", folders.path("firmware"));
    standins.writeServerConfig("server:\n  port: " + std::to_string(port) + "\n");
    setFolders(QString::fromStdString(folders.path("captures")), QString::fromStdString(folders.path("analysed")));

    monitor->Command(AmbrelMonitor::Target_Monitor, AmbrelMonitor::Command_StartCaptureMachine);
    ASSERT_TRUE(waitForStatus(AmbrelMonitor::Target_Corvane, AmbrelMonitor::Status_Started));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    // A started process need not be listening yet, so the page is polled while Qt events keep
    // running.
    ASSERT_TRUE(processEventsUntil([&] { return nerivo::testing::httpGet(url).status == 200; },
                                   std::chrono::seconds(30)));
    ASSERT_TRUE(processEventsUntil([&] { return shownCount(QStringLiteral("[Capture Machine] ")) > 0; }));

    // Stop goes to the monitor, not to the server, and must bring the server down with it.
    monitor->Command(AmbrelMonitor::Target_Monitor, AmbrelMonitor::Command_Stop);
    ASSERT_TRUE(waitForStatus(AmbrelMonitor::Target_Monitor, AmbrelMonitor::Status_Stopped, std::chrono::seconds(30)));
    QProcess* server = monitor->processOf(AmbrelMonitor::Target_Corvane);
    // A killed process would report a crash exit; a normal exit with code 0 means the server ended
    // by itself.
    EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server->exitCode(), 0);
    const std::string log = readWholeFile(folders.logFile());
    const size_t closing = log.find("Closing Server...");
    ASSERT_NE(closing, std::string::npos) << log;
    // The search begins at the closing message, so the finishing one must come after it.
    EXPECT_NE(log.find("Finishing server...", closing), std::string::npos) << log;
}
