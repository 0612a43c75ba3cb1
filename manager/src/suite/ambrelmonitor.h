#pragma once

// The manager's controller of the suite's three programs: the capture
// server, the database and the dashboard. It starts and stops each as a
// child process, alone or together in one of five modes, kills a child
// that has not stopped in time after a stop request, publishes every change
// of a child's process state as a status of that part of the suite (but
// never Started for a child asked to stop), and relays every line a child
// writes to the log panel with the child's tag. GUI thread only.

#include "suite/output_lines.h"

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QProcess>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QTimer;
class SuiteProcess;
class TabLogger;
class Ui_MainWindow;

class AmbrelMonitor : public QObject {
    Q_OBJECT

public:
    enum ambrelmonitor_target {
        Target_Monitor = 0,
        Target_Corvane = 1,
        Target_Database = 2,
        Target_Dashboard = 3,
    };
    Q_ENUM(ambrelmonitor_target)

    enum ambrelmonitor_command {
        Command_Start = 0,
        Command_Stop = 1,
        Command_StartCaptureMachine = 2,
        Command_StartLocalFull = 3,
        Command_StartDatabaseDashboard = 4,
        Command_StartDatabase = 5,
        Command_StartDashboard = 6,
    };
    Q_ENUM(ambrelmonitor_command)

    enum ambrelmonitor_status {
        Status_Stopped = 0,
        Status_Stopping = 1,
        Status_Started = 2,
        Status_Starting = 3,
        Status_Error = 4,
        Status_Disabled = 5,
    };
    Q_ENUM(ambrelmonitor_status)

    static constexpr std::chrono::milliseconds kKillTime{10000};

    AmbrelMonitor(QObject* parent, TabLogger* logger);
    // Stops the three children, waits up to a second for each, then lets
    // go of them without a word.
    ~AmbrelMonitor() override;

    // The bullet picture of a status; empty for a target other than the
    // three children.
    static QPixmap statusPixmap(ambrelmonitor_target target, ambrelmonitor_status status);

    // How long a child has to stop before it is killed.
    void setKillTime(std::chrono::milliseconds time);
    // The child's process; null for another target.
    QProcess* processOf(ambrelmonitor_target target) const;

    // The window's form, from the end of its constructor until just before
    // it deletes the form; read only when a child is started.
    Ui_MainWindow* ui = nullptr;
    // The database's heap size, set by the suite page before every start.
    int32_t heapSizeGb = 2;

public slots:
    void Command(AmbrelMonitor::ambrelmonitor_target target, AmbrelMonitor::ambrelmonitor_command command);
    void CorvaneStateChanged(QProcess::ProcessState state);
    void DatabaseStateChanged(QProcess::ProcessState state);
    void DashboardStateChanged(QProcess::ProcessState state);
    void ReadProcessOutput(AmbrelMonitor::ambrelmonitor_target target);
    // Left unattached to the children, as it always was: a crash would show
    // a message box for every killed child.
    void CheckExitStatus(QProcess::ExitStatus& status);

signals:
    void StatusChanged(AmbrelMonitor::ambrelmonitor_target target, AmbrelMonitor::ambrelmonitor_status type);

private:
    struct Launch {
        QString program;
        QStringList arguments;
        std::optional<QProcessEnvironment> environment;
    };
    struct ChildOutput {
        OutputLines standardError;
        OutputLines standardOutput;
    };

    void MonitorCommand(ambrelmonitor_command command);
    void killJavaChildren(const QByteArray& name, qint64 parentId);

    std::optional<Launch> launchOf(ambrelmonitor_target target);
    void start(ambrelmonitor_target target);
    void stop(ambrelmonitor_target target);
    void startMode(std::initializer_list<ambrelmonitor_target> starts,
                   std::initializer_list<ambrelmonitor_target> disabled);
    void childStateChanged(ambrelmonitor_target target, QProcess::ProcessState state);
    void relay(const char* prefix, const QList<QByteArray>& lines);
    bool allStopped() const;
    QTimer* killTimerOf(ambrelmonitor_target target) const;

    std::unique_ptr<SuiteProcess> corvaneProcess;
    std::unique_ptr<SuiteProcess> databaseProcess;
    std::unique_ptr<SuiteProcess> dashboardProcess;
    std::unique_ptr<QTimer> corvaneKillTimer;
    std::unique_ptr<QTimer> databaseKillTimer;
    std::unique_ptr<QTimer> dashboardKillTimer;
    TabLogger* logger;
    // Per target: the unfinished lines of both streams.
    std::array<ChildOutput, 4> output_;
    // Per target: a stop was asked for since the child last ended. A child
    // stopped while still starting reports running afterwards; the suite
    // page must not see it started again.
    std::array<bool, 4> stopAsked_{};
    // True while a mode starts its children: the suite's Stopped waits until
    // every start and Disabled status of the mode is out.
    bool startingMode_ = false;
};

// Before the application exists: the three enumerations under their full
// and short names, for queued and by-name connections.
void registerAmbrelMonitorMetaTypes();
