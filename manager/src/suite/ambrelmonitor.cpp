/*
 * Turns commands into child process actions, and the children's process states back into status
 * signals. Command is the entry point: it passes suite-wide commands to MonitorCommand and hands a
 * single child to start or stop, which use the process and kill timer that belong to the target.
 * Nothing here waits for a start or a stop to take effect, apart from the destructor; the outcome
 * comes later through childStateChanged, which stops the kill timer, flushes unfinished output and
 * emits the status. The stopAsked_ and startingMode_ flags hold back statuses that would mislead a
 * listener while a stop or a mode start is under way.
 */
#include "suite/ambrelmonitor.h"

#include "log/tablogger.h"
#include "suite/group_processes.h"
#include "suite/suite_paths.h"
#include "suite/suite_process.h"
#include "ui/prompts.h"
#include "ui_mainwindow.h"
#include "utils/paths.h"

#include <QLineEdit>
#include <QMetaType>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>

namespace {

constexpr uint32_t kMonitorLevel = 6;
// The limit for each child, not for all three together.
constexpr int kShutdownWaitMs = 1000;

// Null for a target that is not one of the three children; ReadProcessOutput relies on that to
// turn such a target away before it touches a process or indexes output_.
const char* prefixOf(AmbrelMonitor::ambrelmonitor_target target) {
    switch (target) {
        case AmbrelMonitor::Target_Corvane:
            return "[Capture Machine] ";
        case AmbrelMonitor::Target_Database:
            return "[Database] ";
        case AmbrelMonitor::Target_Dashboard:
            return "[Dashboard] ";
        default:
            return nullptr;
    }
}

}  // namespace

// Uses the name logger from the place of use, so it works only inside members of the monitor.
#define MONITOR_LOG(...) MANAGER_LOG(logger, kMonitorLevel, __VA_ARGS__)

AmbrelMonitor::AmbrelMonitor(QObject* parent, TabLogger* logger)
    : QObject(parent),
      corvaneProcess(std::make_unique<SuiteProcess>()),
      databaseProcess(std::make_unique<SuiteProcess>()),
      dashboardProcess(std::make_unique<SuiteProcess>()),
      corvaneKillTimer(std::make_unique<QTimer>()),
      databaseKillTimer(std::make_unique<QTimer>()),
      dashboardKillTimer(std::make_unique<QTimer>()),
      logger(logger) {
    // The signal carries only the new state and not which child it came from, so each child has a
    // slot of its own that adds the target.
    connect(corvaneProcess.get(), &QProcess::stateChanged, this, &AmbrelMonitor::CorvaneStateChanged);
    connect(databaseProcess.get(), &QProcess::stateChanged, this, &AmbrelMonitor::DatabaseStateChanged);
    connect(dashboardProcess.get(), &QProcess::stateChanged, this, &AmbrelMonitor::DashboardStateChanged);
    for (auto target : {Target_Corvane, Target_Database, Target_Dashboard}) {
        QTimer* timer = killTimerOf(target);
        // stop() starts this timer and childStateChanged() stops it, so it runs out only when the
        // child has outlived its stop request.
        connect(timer, &QTimer::timeout, processOf(target), &QProcess::kill);
        timer->setSingleShot(true);
        // A coarse timer may fire early; a kill never should.
        timer->setTimerType(Qt::PreciseTimer);
    }
    setKillTime(kKillTime);
}

// All three children are asked to stop before the first wait, so the time spent waiting for one
// also counts for the others. The kill timers are no help here, because they need the event loop
// and it does not run during these waits; the loop further down does the killing instead.
AmbrelMonitor::~AmbrelMonitor() {
    Command(Target_Corvane, Command_Stop);
    Command(Target_Database, Command_Stop);
    Command(Target_Dashboard, Command_Stop);
    // A wait reports the child's end from within the call, so childStateChanged still runs here
    // for a child that ends in time. That is why the disconnecting comes only after the waits. For
    // a child that is not running the wait returns at once.
    corvaneProcess->waitForFinished(kShutdownWaitMs);
    databaseProcess->waitForFinished(kShutdownWaitMs);
    dashboardProcess->waitForFinished(kShutdownWaitMs);
    // A child still running is killed here, and nothing of its end may
    // reach a monitor that is half gone.
    for (auto target : {Target_Corvane, Target_Database, Target_Dashboard}) {
        QProcess* process = processOf(target);
        process->disconnect();
        killTimerOf(target)->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // SIGKILL is not instantaneous, so this waits for the process to be gone before its
            // object is destroyed.
            process->waitForFinished();
        }
    }
    corvaneProcess.reset();
    databaseProcess.reset();
    dashboardProcess.reset();
}

// Applies to all three children alike. A timer that is already counting starts over with the new
// interval, so a stop under way then gets the full new time.
void AmbrelMonitor::setKillTime(std::chrono::milliseconds time) {
    for (auto target : {Target_Corvane, Target_Database, Target_Dashboard}) {
        killTimerOf(target)->setInterval(static_cast<int>(time.count()));
    }
}

// Null doubles as the test for a valid child: Command refuses a target without a process, so
// start() and stop() can use the pointer unchecked.
QProcess* AmbrelMonitor::processOf(ambrelmonitor_target target) const {
    switch (target) {
        case Target_Corvane:
            return corvaneProcess.get();
        case Target_Database:
            return databaseProcess.get();
        case Target_Dashboard:
            return dashboardProcess.get();
        default:
            return nullptr;
    }
}

QTimer* AmbrelMonitor::killTimerOf(ambrelmonitor_target target) const {
    switch (target) {
        case Target_Corvane:
            return corvaneKillTimer.get();
        case Target_Database:
            return databaseKillTimer.get();
        case Target_Dashboard:
            return dashboardKillTimer.get();
        default:
            return nullptr;
    }
}

// The suite as a whole has its own set of commands: a plain Command_Start is valid for a child but
// is logged as invalid for Target_Monitor, while the mode commands are invalid for a child.
void AmbrelMonitor::Command(ambrelmonitor_target target, ambrelmonitor_command command) {
    if (target == Target_Monitor) {
        MonitorCommand(command);
        return;
    }
    if (processOf(target) == nullptr) {
        MONITOR_LOG("AmbrelMonitor::Command : Invalid target");
        return;
    }
    if (target == Target_Corvane) {
        removeStaleControlSocket(controlSocketName());
    }
    switch (command) {
        case Command_Start:
            start(target);
            return;
        case Command_Stop:
            stop(target);
            return;
        default:
            MONITOR_LOG("AmbrelMonitor::Command : Invalid command");
    }
}

// Builds the program, arguments and environment afresh for each start, so changes to the form's
// folders or the heap size take effect at the next start. An empty result means the child cannot
// be started and the reason is already in the log.
std::optional<AmbrelMonitor::Launch> AmbrelMonitor::launchOf(ambrelmonitor_target target) {
    switch (target) {
        case Target_Corvane: {
            const QString configuration = ambrelServerConfigPath();
            if (!isExistingFile(configuration)) {
                MONITOR_LOG("Unable to find user config file at: %s. Unable to run server",
                            configuration.toUtf8().constData());
                return std::nullopt;
            }
            // Before the window hands its form over, no folders are known.
            const QString captures = ui == nullptr ? QString() : ui->AmbrelCapturePath->text();
            const QString analysed = ui == nullptr ? QString() : ui->AmbrelAnalyzePath->text();
            // The captures folder is passed twice, under two different options. An empty folder is
            // still passed as an empty argument, so that each option keeps its value.
            return Launch{corvaneProgram(),
                          {"--config", configuration, "--captures", captures, "--capture-path", captures,
                           "--analyze-capture-path", analysed, "--from-manager"},
                          std::nullopt};
        }
        case Target_Database: {
            const QString folder = databaseConfigFolder();
            // Starts from the manager's own environment, because an explicitly set environment
            // replaces the inherited one; with only the two variables below, the launcher would
            // lose PATH and the rest.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Lower and upper limit are the same, so the heap has its full size from the
            // beginning: heapSizeGb 2 gives "-Xms2g -Xmx2g".
            const QString heap = QStringLiteral("-Xms%1g -Xmx%2g").arg(heapSizeGb).arg(heapSizeGb);
            MONITOR_LOG("Setting elastic (env) heap size: %s", heap.toUtf8().constData());
            environment.insert(QStringLiteral("ES_JAVA_OPTS"), heap);
            environment.insert(QStringLiteral("ES_CONFIG"), folder);
            return Launch{databaseLauncher(), {QStringLiteral("-Epath.conf=%1").arg(folder)}, environment};
        }
        default:
            return Launch{dashboardProgram(),
                          {"-homepath", dashboardHome(), "-config", dashboardConfigFile()},
                          std::nullopt};
    }
}

// The launch is worked out before the state is looked at, so the messages of launchOf appear even
// when the child turns out to be running already.
void AmbrelMonitor::start(ambrelmonitor_target target) {
    const std::optional<Launch> launch = launchOf(target);
    if (!launch) {
        return;
    }
    QProcess* process = processOf(target);
    if (process->state() != QProcess::NotRunning) {
        MONITOR_LOG("AmbrelMonitor::Command : Process is already running");
        return;
    }
    MONITOR_LOG("Starting : %s with arguments: %s", launch->program.toUtf8().constData(),
                launch->arguments.join(QLatin1Char(' ')).toUtf8().constData());
    // Only the database sets an environment; the other two children inherit the manager's.
    // QProcess keeps the setting between runs, and each start of the database overwrites it with
    // the current heap size.
    if (launch->environment) {
        process->setProcessEnvironment(*launch->environment);
    }
    process->start(launch->program, launch->arguments, QIODevice::ReadWrite);
    // A child that ended by itself and starts again keeps one connection.
    disconnect(process, &QProcess::readyReadStandardOutput, nullptr, nullptr);
    disconnect(process, &QProcess::readyReadStandardError, nullptr, nullptr);
    // The target is captured by value because the lambda outlives this call. Both streams lead to
    // the same reader, which drains the two of them whichever one signalled.
    connect(process, &QProcess::readyReadStandardOutput, this, [this, target] { ReadProcessOutput(target); });
    connect(process, &QProcess::readyReadStandardError, this, [this, target] { ReadProcessOutput(target); });
}

void AmbrelMonitor::stop(ambrelmonitor_target target) {
    QProcess* process = processOf(target);
    if (process->state() == QProcess::NotRunning) {
        MONITOR_LOG("AmbrelMonitor::Command : Process is not running");
        return;
    }
    // Set before terminate(), so that a Running state that arrives late is already recognised as
    // belonging to a child on its way out.
    stopAsked_[target] = true;
    emit StatusChanged(target, Status_Stopping);
    // SIGTERM can be ignored or handled slowly, so the countdown to the kill begins with the
    // request. The call returns without waiting, and Stopped follows from childStateChanged.
    killTimerOf(target)->start();
    disconnect(process, &QProcess::readyReadStandardOutput, nullptr, nullptr);
    disconnect(process, &QProcess::readyReadStandardError, nullptr, nullptr);
    process->terminate();
}

void AmbrelMonitor::MonitorCommand(ambrelmonitor_command command) {
    switch (command) {
        // For running children the suite's own Stopped is not sent from here: childStateChanged
        // sends it when the last of them has ended.
        case Command_Stop: {
            bool anyRunning = false;
            for (auto target : {Target_Corvane, Target_Dashboard, Target_Database}) {
                if (processOf(target)->state() != QProcess::NotRunning) {
                    anyRunning = true;
                    Command(target, Command_Stop);
                }
            }
            // Nothing to stop: the suite page must still learn that the
            // suite is down, or its Start stays disabled.
            if (!anyRunning) {
                emit StatusChanged(Target_Monitor, Status_Stopped);
            }
            return;
        }
        case Command_StartCaptureMachine:
            startMode({Target_Corvane}, {Target_Database, Target_Dashboard});
            return;
        case Command_StartLocalFull:
            startMode({Target_Database, Target_Corvane, Target_Dashboard}, {});
            return;
        case Command_StartDatabaseDashboard:
            startMode({Target_Database, Target_Dashboard}, {Target_Corvane});
            return;
        case Command_StartDatabase:
            startMode({Target_Database}, {Target_Corvane, Target_Dashboard});
            return;
        case Command_StartDashboard:
            startMode({Target_Dashboard}, {Target_Corvane, Target_Database});
            return;
        default:
            MONITOR_LOG("AmbrelMonitor::MonitorCommand : Invalid command");
    }
}

// Starts the children in the order given and then reports the others as Disabled. That status is
// only an announcement to listeners; it does not stop a child.
void AmbrelMonitor::startMode(std::initializer_list<ambrelmonitor_target> starts,
                              std::initializer_list<ambrelmonitor_target> disabled) {
    {
        // A start can fail while this loop is still running. With the first child down and the
        // next not yet started, allStopped() would be true and the suite would be reported as
        // Stopped in the middle of its start. The guard resets the flag at the end of the block,
        // even when it is left early.
        const QScopedValueRollback<bool> holding(startingMode_, true);
        for (auto target : starts) {
            Command(target, Command_Start);
        }
        for (auto target : disabled) {
            emit StatusChanged(target, Status_Disabled);
        }
    }
    // Makes up for a Stopped held back above, and covers starts that never reached a process. If
    // the capture machine mode finds no configuration file, for example, no process changes state,
    // and this line alone tells listeners that the suite is down.
    if (allStopped()) {
        emit StatusChanged(Target_Monitor, Status_Stopped);
    }
}

void AmbrelMonitor::CorvaneStateChanged(QProcess::ProcessState state) { childStateChanged(Target_Corvane, state); }

void AmbrelMonitor::DatabaseStateChanged(QProcess::ProcessState state) {
    childStateChanged(Target_Database, state);
}

void AmbrelMonitor::DashboardStateChanged(QProcess::ProcessState state) {
    childStateChanged(Target_Dashboard, state);
}

void AmbrelMonitor::childStateChanged(ambrelmonitor_target target, QProcess::ProcessState state) {
    switch (state) {
        case QProcess::NotRunning: {
            // Stopped first, so that a countdown left over from this run cannot kill the child's
            // next run.
            killTimerOf(target)->stop();
            stopAsked_[target] = false;
            if (target == Target_Database) {
                killJavaChildren("java", databaseProcess->processId());
            }
            ChildOutput& output = output_[target];
            // A last line without a line end would otherwise be lost. Taking it also leaves both
            // buffers empty, so the next run does not begin with a remnant of this one.
            relay(prefixOf(target), {output.standardError.takeRest(), output.standardOutput.takeRest()});
            emit StatusChanged(target, Status_Stopped);
            // QProcess changes its state before it signals, so this child already counts as
            // stopped and the test holds only for the last one to end. The child's own status goes
            // out before the suite's.
            if (allStopped() && !startingMode_) {
                emit StatusChanged(Target_Monitor, Status_Stopped);
            }
            return;
        }
        case QProcess::Starting:
            emit StatusChanged(target, Status_Starting);
            return;
        case QProcess::Running:
            // A child stopped while still starting thus goes from Stopping to Stopped, with no
            // Started in between.
            if (!stopAsked_[target]) {
                emit StatusChanged(target, Status_Started);
            }
            return;
    }
}

bool AmbrelMonitor::allStopped() const {
    return corvaneProcess->state() == QProcess::NotRunning && databaseProcess->state() == QProcess::NotRunning &&
           dashboardProcess->state() == QProcess::NotRunning;
}

void AmbrelMonitor::killJavaChildren(const QByteArray& name, qint64 parentId) {
    // QProcess gives 0 when it has no process id, and then there is no group to search.
    if (parentId == 0) {
        return;
    }
    // The launcher's java processes were re-parented when it ended; its
    // process group still names them.
    killFirstOfGroupNamed(name, static_cast<pid_t>(parentId));
}

// Standard error is relayed before standard output, so the log does not show the order in which a
// child wrote to the two streams. Each stream has its own buffer, so half a line of one is never
// joined to text of the other.
void AmbrelMonitor::ReadProcessOutput(ambrelmonitor_target target) {
    const char* prefix = prefixOf(target);
    if (prefix == nullptr) {
        return;
    }
    QProcess* process = processOf(target);
    ChildOutput& output = output_[target];
    relay(prefix, output.standardError.append(process->readAllStandardError()));
    relay(prefix, output.standardOutput.append(process->readAllStandardOutput()));
}

void AmbrelMonitor::relay(const char* prefix, const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines) {
        // takeRest() gives an empty line when nothing was left over.
        if (line.isEmpty()) {
            continue;
        }
        // Invalid UTF-8 becomes replacement characters, as the view shows it.
        MONITOR_LOG("%s%s", prefix, QString::fromUtf8(line).toUtf8().constData());
    }
}

void AmbrelMonitor::CheckExitStatus(QProcess::ExitStatus& status) {
    if (status != QProcess::CrashExit) {
        return;
    }
    MONITOR_LOG("AmbrelMonitor::Exit status crash");
    // A parent that is not a widget, or no parent at all, gives null here, and the message box
    // then has no owner window.
    Prompts::current().message(qobject_cast<QWidget*>(parent()), QMessageBox::Critical, QStringLiteral("We're sorry"),
                               QStringLiteral("Ambrel crashed"), QMessageBox::Ok);
}

QPixmap AmbrelMonitor::statusPixmap(ambrelmonitor_target target, ambrelmonitor_status status) {
    static const char* const kNames[] = {nullptr, "cv", "ddbb", "dashb"};
    // The range check keeps Target_Monitor away from the null entry at index 0 and other values
    // inside the table.
    if (target < Target_Corvane || target > Target_Dashboard) {
        return QPixmap();
    }
    // The name becomes part of the resource path: Target_Database with Status_Started gives
    // ":/ambrel_status/ddbb_status_green.png". Disabled falls to the default case, whose pictures
    // are in another folder.
    const QString name = QLatin1String(kNames[target]);
    switch (status) {
        case Status_Stopped:
        case Status_Error:
            return QPixmap(QStringLiteral(":/ambrel_status/%1_status_red.png").arg(name));
        case Status_Stopping:
        case Status_Starting:
            return QPixmap(QStringLiteral(":/ambrel_status/%1_status_yellow.png").arg(name));
        case Status_Started:
            return QPixmap(QStringLiteral(":/ambrel_status/%1_status_green.png").arg(name));
        default:
            return QPixmap(QStringLiteral(":/images/%1_blue.png").arg(name));
    }
}

void registerAmbrelMonitorMetaTypes() {
    qRegisterMetaType<AmbrelMonitor::ambrelmonitor_target>("AmbrelMonitor::ambrelmonitor_target");
    qRegisterMetaType<AmbrelMonitor::ambrelmonitor_status>("AmbrelMonitor::ambrelmonitor_status");
    qRegisterMetaType<AmbrelMonitor::ambrelmonitor_command>("AmbrelMonitor::ambrelmonitor_command");
    // Queued connections look argument types up by the name written in the signature, so the short
    // spellings must be registered as well as the qualified ones.
    qRegisterMetaType<AmbrelMonitor::ambrelmonitor_target>("ambrelmonitor_target");
    qRegisterMetaType<AmbrelMonitor::ambrelmonitor_status>("ambrelmonitor_status");
    qRegisterMetaType<AmbrelMonitor::ambrelmonitor_command>("ambrelmonitor_command");
}
