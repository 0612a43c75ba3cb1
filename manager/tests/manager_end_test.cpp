// The manager ends only when asked, and says why in its log: a termination
// signal meant for a suite child that has not yet become its program ends
// that child, not the manager; Run! and Stop at once leave the window up;
// each way the manager ends writes its cause.

#include "core/manager_end_log.h"
#include "core/manager_log_file.h"
#include "core/termination_signals.h"
#include "suite/suite_process.h"
#include "suite_monitor_fixture.h"
#include "suite_page_fixture.h"

#include <QFile>

#include <signal.h>
#include <unistd.h>

#include <thread>

using namespace manager_testing;
using Monitor = AmbrelMonitor;

namespace {

QByteArray managerLog() {
    QFile file(QString::fromStdString(managerLogFilePath()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The line a termination signal of this process's own sending leaves.
QByteArray ownSignalCause(int number, const char* name) {
    return QStringLiteral("termination signal %1 (%2) sent by process %3 of user %4")
        .arg(number)
        .arg(QLatin1String(name))
        .arg(::getpid())
        .arg(::getuid())
        .toUtf8();
}

// Every suite child raises SIGTERM in its set-up, before its exec, as one
// does that a Stop reaches right after its fork.
class SignalledBeforeExec {
public:
    SignalledBeforeExec() {
        SuiteProcess::setBeforeExec([] { ::raise(SIGTERM); });
    }
    ~SignalledBeforeExec() { SuiteProcess::setBeforeExec(nullptr); }
    SignalledBeforeExec(const SignalledBeforeExec&) = delete;
    SignalledBeforeExec& operator=(const SignalledBeforeExec&) = delete;
};

TEST_F(SuiteMonitorTest, ChildSignalledBeforeItsExecIsAStoppedPartAndTheManagerRunsOn) {
    TerminationSignals termination;
    ScriptedPrompts prompts;
    {
        const SignalledBeforeExec signalled;
        monitor->Command(AmbrelMonitor::Target_Dashboard, AmbrelMonitor::Command_Start);
        ASSERT_TRUE(waitForStatus(AmbrelMonitor::Target_Dashboard, AmbrelMonitor::Status_Stopped));
    }
    // Ended by the signal's default action: it never became its program.
    QProcess* child = monitor->processOf(AmbrelMonitor::Target_Dashboard);
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child->exitCode(), SIGTERM);
    EXPECT_TRUE(standins.events("grafana-server", "serving").empty());
    EXPECT_TRUE(prompts.asked.empty());
    // A signal of the manager's own comes after whatever the child could have
    // sent: the first one the manager takes must be this one.
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(processEventsUntil([&] { return termination.requested(); }));
    EXPECT_EQ(termination.cause().toUtf8(), ownSignalCause(SIGINT, "SIGINT"));
}

class RunAndStopAtOnce : public SuitePageTest {};

TEST_F(RunAndStopAtOnce, WindowStaysThroughManyCycles) {
    TerminationSignals termination;
    termination.setWindow(window.get());
    window->show();
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE(cycle);
        ui->AmbrelStart->click();
        ASSERT_TRUE(window->ambrelRunning);
        ui->AmbrelStart->click();
        ASSERT_TRUE(processEventsUntil([&] { return !window->ambrelRunning; }));
        ASSERT_FALSE(termination.requested()) << termination.cause().toStdString();
        ASSERT_TRUE(window->isVisible());
    }
    EXPECT_TRUE(boxes().empty());
}

TEST(ManagerEndLog, WindowClosedWritesWhoClosedIt) {
    struct CloseCase {
        const char* name;
        QString cause;
        QByteArray line;
    };
    const CloseCase cases[] = {
        {"by the user or the window system", QString(),
         "The manager ends: the window was closed (by the user or the window system)"},
        {"by a termination signal", QStringLiteral("termination signal 15 (SIGTERM) sent by process 1 of user 0"),
         "The manager ends: termination signal 15 (SIGTERM) sent by process 1 of user 0"},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow window;
        window.show();
        if (!c.cause.isEmpty()) {
            window.setEndCause(c.cause);
        }
        ASSERT_TRUE(window.close());
        const QByteArray log = managerLog();
        EXPECT_TRUE(log.contains(c.line)) << log.toStdString();
        EXPECT_EQ(log.count("The manager ends:"), 1) << log.toStdString();
    }
}

TEST(ManagerEndLog, SignalToTheWindowWritesItsNumberAndSender) {
    MainWindow window;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::ending, &window, &MainWindow::setEndCause);
    termination.setWindow(&window);
    window.show();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !window.isVisible(); }));
    EXPECT_TRUE(managerLog().contains("The manager ends: " + ownSignalCause(SIGTERM, "SIGTERM")))
        << managerLog().toStdString();
}

TEST(ManagerEndLog, FatalErrorIsWrittenBeforeTheProgramGoes) {
    FormHost host;
    Ui_MainWindow form;
    loadManagerResources();
    form.setupUi(&host);
    const std::unique_ptr<TabLogger> logger = makeLogPanel(&host, form);
    logger->setFile(openManagerLogFile());
    logger->setLevel(LogNormal);
    EXPECT_DEATH(
        {
            const FatalEndLog fatalEnds(logger.get());
            qFatal("the display is gone");
        },
        "");
    EXPECT_TRUE(managerLog().contains("The manager ends: fatal error: the display is gone"))
        << managerLog().toStdString();
    EXPECT_DEATH(
        {
            const FatalEndLog fatalEnds(logger.get());
            std::thread([] { qFatal("a worker gave up"); }).join();
        },
        "");
    EXPECT_TRUE(managerLog().contains("The manager ends: fatal error: a worker gave up"))
        << managerLog().toStdString();
}

}  // namespace
