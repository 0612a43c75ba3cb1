// scripts/run-manager as a new user runs it: a fresh home, no display, the
// suite not installed. The window comes up on the emulator's devices without
// a box nobody could answer, the script says where its picture went, the
// suite tab's Run! starts the suite it prepared, and a signal at any moment
// ends it all with status 0 and nothing of the run left behind.
//
// The window is used through the manager's window driver (a FIFO of
// commands); what it shows is read from the script's output.

#include "eventually.h"
#include "firmware_image_file.h"
#include "http_client.h"
#include "request_codes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

extern char** environ;

using nerivo::testing::eventually;
namespace code = nerivo::detail::code;

namespace {

// Generous: Xvfb and the window start on a busy machine (on two cores shared
// with a CPU load, the window's first picture once took over a minute).
constexpr std::chrono::seconds kPatience(120);

// What the test's own process has that a new user's session has not.
bool leftOut(const std::string& entry) {
    static const char* const names[] = {"DISPLAY",           "WAYLAND_DISPLAY",       "QT_QPA_PLATFORM",
                                        "HOME",              "XDG_DATA_HOME",         "XDG_CONFIG_HOME",
                                        "AMBREL_SUITE_ROOT", "AMBREL_SCREENSHOT_DIR", "AMBREL_MANAGER_LOG_FILE",
                                        "NERIVO_CONTROL_DEVICE", "XAUTHORITY",        "TMPDIR",
                                        "AMBREL_REDIS_SERVER", "AMBREL_FIRMWARE_DIR", "CORVANE_INSTALL_DIR"};
    for (const char* name : names) {
        const std::string prefix = std::string(name) + "=";
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process handles the signal itself: a script's trap is set.
bool catches(pid_t pid, int signal) {
    for (const QByteArray& line : readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigCgt:")) {
            return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1) != 0;
        }
    }
    return false;
}

struct RunProcess {
    pid_t pid;
    std::string name;
};

// Every process that carries this entry in its environment: all that a run
// started, in whatever session or group it went on.
std::vector<RunProcess> processesMarked(const std::string& mark) {
    std::vector<RunProcess> found;
    const QDir processes(QStringLiteral("/proc"));
    for (const QString& entry : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        const pid_t pid = entry.toInt(&isProcess);
        if (!isProcess) {
            continue;
        }
        const QList<QByteArray> variables = readAll(processes.filePath(entry + "/environ")).split('\0');
        if (variables.contains(QByteArray::fromStdString(mark))) {
            found.push_back({pid, readAll(processes.filePath(entry + "/comm")).trimmed().toStdString()});
        }
    }
    return found;
}

std::string namesOf(const std::vector<RunProcess>& processes) {
    std::string names;
    for (const RunProcess& process : processes) names += process.name + "(" + std::to_string(process.pid) + ") ";
    return names;
}

// Every thread of the run's processes with its state and where the kernel
// holds it, and its CPU ticks: tells a crash (the manager missing), a hang
// (its threads asleep, their ticks still) and mere slowness apart when the
// window does not come.
std::string threadsOf(const std::vector<RunProcess>& processes) {
    std::string text = "\nthreads of the run (name state wait-point utime+stime):\n";
    for (const RunProcess& process : processes) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(process.pid));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // "pid (name) state ..."; the name may hold spaces and brackets.
            const QByteArray stat = readAll(tasks.filePath(task + "/stat"));
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            const QByteArray ticks =
                fields.size() > 12 ? QByteArray::number(fields[11].toLongLong() + fields[12].toLongLong()) : "?";
            text += process.name + "(" + std::to_string(process.pid) + ")/" + task.toStdString() + " " +
                    readAll(tasks.filePath(task + "/comm")).trimmed().toStdString() + " " +
                    fields.value(0).toStdString() + " " + readAll(tasks.filePath(task + "/wchan")).toStdString() +
                    " " + ticks.toStdString() + "\n";
        }
    }
    return text;
}

// The script in a process group of its own, as a terminal starts a job, its
// output in one file. Whatever of the run is left when a test gives up is
// killed, in whatever session it went on.
class ScriptRun {
public:
    ScriptRun(const std::vector<std::string>& variables, const QString& output, std::string mark)
        : mark_(std::move(mark)) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!leftOut(*entry)) {
                environment.emplace_back(*entry);
            }
        }
        environment.insert(environment.end(), variables.begin(), variables.end());
        environment.push_back(mark_);
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        // Started as a user starts it: by its path, through its own #! line.
        std::string path = NERIVO_SOURCE_DIR "/scripts/run-manager";
        char* argv[] = {path.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string outputPath = output.toStdString();
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // With the signals a terminal's job starts with: whatever this
        // process blocks or ignores (an ignored signal cannot be trapped by
        // the script) stays here.
        sigset_t none;
        sigemptyset(&none);
        sigset_t terminal;
        sigemptyset(&terminal);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&terminal, signal);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &terminal);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ScriptRun() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const RunProcess& process : processesMarked(mark_)) {
            ::kill(process.pid, SIGKILL);
        }
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    pid_t pid() const { return pid_; }

    // As a terminal sends Ctrl-C, or a kill of the job: to the whole group.
    bool signalGroup(int signal) const { return ::kill(-pid_, signal) == 0; }

    // The script's wait status; -1 while it runs on.
    int waitForEnd(std::chrono::seconds timeout) {
        int status = -1;
        if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) {
            return -1;
        }
        pid_ = -1;
        return status;
    }

private:
    std::string mark_;
    pid_t pid_ = -1;
};

// One run of the script by a new user: an empty home and temporary folder of
// its own, a private emulator socket, the window driver's FIFO.
class RunManagerScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(temporary));
        ASSERT_EQ(::mkfifo(QFile::encodeName(driver).constData(), 0600), 0);
    }

    void start(std::vector<std::string> variables = {}) {
        const std::vector<std::string> own = variablesOf(temporary, log, driver);
        variables.insert(variables.end(), own.begin(), own.end());
        run = std::make_unique<ScriptRun>(variables, output, mark);
        ASSERT_GT(run->pid(), 0);
    }

    // A run of this user on this emulator socket, with a temporary folder,
    // a log file and a window driver of its own.
    std::vector<std::string> variablesOf(const QString& temporaryFolder, const QString& logFile,
                                         const QString& driverFifo) const {
        return {"HOME=" + home.toStdString(), "TMPDIR=" + temporaryFolder.toStdString(),
                "NERIVO_BUILD_DIR=" NERIVO_BINARY_DIR, "NERIVO_SKIP_BUILD=1",
                "NERIVO_CONTROL_DEVICE=" + socket.toStdString(), "AMBREL_MANAGER_LOG_FILE=" + logFile.toStdString(),
                "AMBREL_WINDOW_DRIVER=" + driverFifo.toStdString()};
    }

    QString said() const { return QString::fromLocal8Bit(readAll(output)); }

    bool waitForOutput(const QString& text, std::chrono::seconds timeout = kPatience) const {
        return eventually([&] { return said().contains(text); }, timeout);
    }

    // The window's picture, once the window is up (and its driver with it).
    QString waitForWindow() const {
        const QRegularExpression announced(QStringLiteral("saves its window as (\\S+AmbrelManager\\.png)"));
        QString picture;
        if (!eventually(
                [&] {
                    const QRegularExpressionMatch match = announced.match(said());
                    picture = match.captured(1);
                    return match.hasMatch() && QFile(picture).size() > 0;
                },
                kPatience)) {
            return QString();
        }
        return picture;
    }

    // A command for the window, as a person's click or key.
    void command(const std::string& line) const {
        const int fd = ::open(QFile::encodeName(driver).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "nobody reads the window driver";
        const std::string text = line + "\n";
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    // The emulator's answer to a control command, through its client.
    nlohmann::json control(const nlohmann::json& request) const {
        QProcess client;
        client.start(QStringLiteral(NERIVO_EMULATOR_PATH),
                     {QStringLiteral("ctl"), QStringLiteral("--control"), socket + QStringLiteral(".ctl"),
                      QString::fromStdString(request.dump())});
        if (!client.waitForFinished(10000) || client.exitCode() != 0) {
            return nlohmann::json();
        }
        return nlohmann::json::parse(client.readAllStandardOutput().toStdString(), nullptr, false);
    }

    // The emulator's request log: which devices were read, how often a
    // request code came.
    std::vector<nlohmann::json> logEntries() const {
        const nlohmann::json answer = control({{"cmd", "log"}});
        if (answer.is_discarded() || !answer.contains("entries")) {
            return {};
        }
        return answer["entries"].get<std::vector<nlohmann::json>>();
    }
    std::set<int> devicesRead() const {
        std::set<int> ids;
        for (const auto& entry : logEntries()) {
            if (entry.contains("id") && entry["id"].is_number()) ids.insert(entry["id"].get<int>());
        }
        return ids;
    }
    size_t requestsOf(uint32_t requestCode) const {
        const std::vector<nlohmann::json> entries = logEntries();
        return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const nlohmann::json& entry) {
            return entry.contains("code") && entry["code"].is_number() && entry["code"].get<uint32_t>() == requestCode;
        }));
    }

    // The run's processes apart from the database launcher's java children,
    // which the suite lets run out their minute.
    std::vector<RunProcess> leftWithoutJava() const {
        std::vector<RunProcess> left = processesMarked(mark);
        left.erase(std::remove_if(left.begin(), left.end(), [](const RunProcess& p) { return p.name == "java"; }),
                   left.end());
        return left;
    }
    size_t javaLeft() const { return processesMarked(mark).size() - leftWithoutJava().size(); }

    // Ended with status 0, nothing of the run running, its temporary folder
    // empty (no display's folder, no scratch files).
    void expectEndedCleanly() {
        const int status = run->waitForEnd(kPatience);
        ASSERT_NE(status, -1) << "still running\n" << said().toStdString();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said().toStdString();
        EXPECT_TRUE(leftWithoutJava().empty()) << namesOf(leftWithoutJava());
        EXPECT_LE(javaLeft(), 1u);
        // The shell's own complaints ("<script>: line N: ...") say a step failed.
        EXPECT_FALSE(said().contains(QStringLiteral("run-manager: line "))) << said().toStdString();
        // Qt's runtime folder, made for a session without one, may stay.
        QStringList left = QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [](const QString& name) { return name.startsWith(QStringLiteral("runtime-")); }),
                   left.end());
        EXPECT_EQ(left, QStringList());
    }

    QTemporaryDir folder;
    const QString home = folder.filePath(QStringLiteral("home"));
    const QString temporary = folder.filePath(QStringLiteral("tmp"));
    const QString socket = folder.filePath(QStringLiteral("nerivo/VX8Control"));
    const QString output = folder.filePath(QStringLiteral("output.txt"));
    const QString log = folder.filePath(QStringLiteral("manager.log"));
    const QString driver = folder.filePath(QStringLiteral("driver"));
    const std::string mark = "NERIVO_RUN_MARK=" + folder.path().toStdString();
    std::unique_ptr<ScriptRun> run;
};

bool succeeded(const nlohmann::json& answer) { return answer.is_object() && answer.value("ok", false); }

// The port after "key:" in a configuration file the script wrote.
int portIn(const QString& path, const QString& key) {
    const QRegularExpression line(QStringLiteral("(?m)^\\s*%1\\s*[:=]\\s*(\\d+)").arg(QRegularExpression::escape(key)));
    return line.match(QString::fromUtf8(readAll(path))).captured(1).toInt();
}

TEST_F(RunManagerScript, NewUserWithoutDisplayRunsTheSuiteFromItsTab) {
    start();
    // It says where the window's picture goes: under the user's data folder.
    const QString picture = waitForWindow();
    ASSERT_FALSE(picture.isEmpty()) << said().toStdString() << readAll(log).toStdString()
                                    << threadsOf(processesMarked(mark));
    EXPECT_TRUE(picture.startsWith(home + QStringLiteral("/.local/share/"))) << picture.toStdString();
    QImage shown;
    ASSERT_TRUE(eventually([&] { return shown.load(picture); }));
    EXPECT_TRUE(shown.text(QStringLiteral("Title")).startsWith(QStringLiteral("Ambrel Manager")))
        << shown.text(QStringLiteral("Title")).toStdString();
    // Both devices were read.
    EXPECT_TRUE(eventually(
        [&] {
            const std::set<int> read = devicesRead();
            return read.count(1) == 1 && read.count(2) == 1;
        },
        kPatience));

    // What the suite tab checks was prepared: no box at start-up nor at Run!.
    const QString settings = home + QStringLiteral("/AppData/Roaming/Halvorn/Ambrel");
    const QString suite = home + QStringLiteral("/.local/share/nerivo/manager/suite");
    for (const QString& path : {home + QStringLiteral("/Documents/Ambrel/captures"),
                                home + QStringLiteral("/Documents/Ambrel/analyzed_captures")}) {
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    }
    const QString serverConfig = settings + QStringLiteral("/ambrel_server_config.yml");
    const QString databaseConfig = settings + QStringLiteral("/elasticsearch/elasticsearch.yml");
    const QString dashboardConfig = suite + QStringLiteral("/dashboard/grafana/conf/grafana.ini");
    for (const QString& path : {serverConfig, databaseConfig, dashboardConfig}) {
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        // A line the user appends must not run on in the last one.
        EXPECT_TRUE(readAll(path).endsWith('\n')) << path.toStdString();
    }
    command("click AmbrelStart");
    for (const char* part : {"Target_Corvane", "Target_Database", "Target_Dashboard"}) {
        EXPECT_TRUE(waitForOutput(QStringLiteral("%1 state changed to Status_Started").arg(QLatin1String(part)),
                                  std::chrono::seconds(30)))
            << part << "\n" << said().toStdString();
    }
    // Green, and really serving: the capture server, the database's health
    // and the dashboard's page, each on the port its configuration names.
    for (const std::string& url :
         {"http://127.0.0.1:" + std::to_string(portIn(serverConfig, "port")) + "/getStatus",
          "http://127.0.0.1:" + std::to_string(portIn(databaseConfig, "http.port")) + "/_cluster/health",
          "http://127.0.0.1:" + std::to_string(portIn(dashboardConfig, "http_port")) + "/"}) {
        EXPECT_TRUE(eventually([&] { return nerivo::testing::httpGet(url).status == 200; }, kPatience)) << url;
    }
    EXPECT_FALSE(said().contains("window driver: shown")) << said().toStdString();
    EXPECT_FALSE(readAll(log).contains("Cannot find config file")) << readAll(log).toStdString();

    // Stop: once the window says the suite is down, nothing of it runs but
    // the database launcher's last java child, within 10 s.
    command("click AmbrelStart");
    ASSERT_TRUE(waitForOutput(QStringLiteral("Target_Monitor state changed to Status_Stopped")))
        << said().toStdString();
    // The script runs as its interpreter.
    const std::set<std::string> ownProcesses = {"bash", "nerivo-emulator", "Xvfb", "AmbrelManager",
                                                "redis-server"};
    auto suiteLeft = [&] {
        std::vector<RunProcess> left = leftWithoutJava();
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [&](const RunProcess& p) { return ownProcesses.count(p.name) == 1; }),
                   left.end());
        return left;
    };
    EXPECT_TRUE(eventually([&] { return suiteLeft().empty() && javaLeft() <= 1; }, std::chrono::seconds(10)))
        << namesOf(suiteLeft()) << " java: " << javaLeft();
    EXPECT_FALSE(said().contains("window driver: shown")) << said().toStdString();

    ASSERT_TRUE(run->signalGroup(SIGTERM));
    expectEndedCleanly();
}

bool isEmulator(const RunProcess& process) { return process.name == "nerivo-emulator"; }

// A second run beside the first uses the first one's emulator, which stays
// while either run does: the first run's end leaves it to the second, whose
// window goes on reading the devices, and the last run's end ends it.
TEST_F(RunManagerScript, SecondRunSharesTheEmulatorAndTheLastRunEndsIt) {
    start();
    ASSERT_FALSE(waitForWindow().isEmpty()) << said().toStdString() << threadsOf(processesMarked(mark));

    QTemporaryDir beside;
    ASSERT_TRUE(beside.isValid());
    const QString besideTemporary = beside.filePath(QStringLiteral("tmp"));
    const QString besidePictures = beside.filePath(QStringLiteral("pictures"));
    const QString besideOutput = beside.filePath(QStringLiteral("output.txt"));
    const QString besideDriver = beside.filePath(QStringLiteral("driver"));
    ASSERT_TRUE(QDir().mkpath(besideTemporary));
    ASSERT_TRUE(QDir().mkpath(besidePictures));
    ASSERT_EQ(::mkfifo(QFile::encodeName(besideDriver).constData(), 0600), 0);
    std::vector<std::string> variables =
        variablesOf(besideTemporary, beside.filePath(QStringLiteral("manager.log")), besideDriver);
    variables.push_back("AMBREL_SCREENSHOT_DIR=" + besidePictures.toStdString());
    const std::string besideMark = "NERIVO_RUN_MARK=" + beside.path().toStdString();
    ScriptRun second(variables, besideOutput, besideMark);
    ASSERT_GT(second.pid(), 0);
    auto besideSaid = [&] { return QString::fromLocal8Bit(readAll(besideOutput)); };
    ASSERT_TRUE(eventually([&] { return QFile(besidePictures + "/AmbrelManager.png").size() > 0; }, kPatience))
        << besideSaid().toStdString() << threadsOf(processesMarked(besideMark));
    const std::vector<RunProcess> besideProcesses = processesMarked(besideMark);
    EXPECT_TRUE(std::none_of(besideProcesses.begin(), besideProcesses.end(), isEmulator))
        << namesOf(besideProcesses);

    // The first run ends; its emulator lives on for the second.
    ASSERT_TRUE(run->signalGroup(SIGTERM));
    const int status = run->waitForEnd(kPatience);
    ASSERT_NE(status, -1) << "still running\n" << said().toStdString();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said().toStdString();
    const std::vector<RunProcess> left = leftWithoutJava();
    ASSERT_EQ(left.size(), 1u) << namesOf(left);
    EXPECT_TRUE(isEmulator(left[0])) << namesOf(left);
    ASSERT_TRUE(succeeded(control({{"cmd", "clear_log"}})));
    EXPECT_TRUE(eventually([&] { return !devicesRead().empty(); }, kPatience));

    // The second run, the last, ends the emulator with the rest of its own.
    ASSERT_TRUE(second.signalGroup(SIGTERM));
    const int secondStatus = second.waitForEnd(kPatience);
    ASSERT_NE(secondStatus, -1) << "still running\n" << besideSaid().toStdString();
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0)
        << secondStatus << "\n" << besideSaid().toStdString();
    EXPECT_EQ(namesOf(leftWithoutJava()), "");
    EXPECT_EQ(namesOf(processesMarked(besideMark)), "");
    EXPECT_FALSE(succeeded(control({{"cmd", "ping"}})));
}

// SIGTERM or Ctrl-C sent to the job at any moment after its start: the
// script ends with status 0 and leaves nothing running. During a flash the
// emulator lives on until the manager has closed, so the flash completes.
TEST_F(RunManagerScript, SignalAtAnyMomentEndsWithStatusZeroAndLeavesNothing) {
    enum class Moment { TrapsSet, EmulatorStarting, BeforeTheManager, WindowUp, Flashing };
    struct SignalCase {
        const char* name;
        Moment moment;
        int signal;
    };
    const SignalCase cases[] = {
        {"SIGTERM once its traps are set", Moment::TrapsSet, SIGTERM},
        {"Ctrl-C once its traps are set", Moment::TrapsSet, SIGINT},
        {"Ctrl-C while the emulator starts", Moment::EmulatorStarting, SIGINT},
        {"SIGTERM before the manager starts", Moment::BeforeTheManager, SIGTERM},
        {"Ctrl-C before the manager starts", Moment::BeforeTheManager, SIGINT},
        {"SIGTERM with the window up", Moment::WindowUp, SIGTERM},
        {"Ctrl-C with the window up", Moment::WindowUp, SIGINT},
        {"Ctrl-C during a flash", Moment::Flashing, SIGINT},
    };
    const QString firmware = folder.filePath(QStringLiteral("firmware"));
    ASSERT_TRUE(QDir().mkpath(firmware));
    nerivo::testing::writeFirmwareImage((firmware + "/k.img").toStdString(),
                                        nerivo::testing::firmwareImage("VX8+", 600, 400));
    QFile catalogue(firmware + "/firmware.xml");
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(R"(<devices>
  <device><name>K image</name><file>k.img</file><swversion>255.255.255.255</swversion><type>5</type></device>
</devices>)");
    catalogue.close();

    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // What a run before left is not taken for this run's.
        for (const QString& path : {output, socket, socket + ".ctl"}) QFile::remove(path);
        QDir(temporary).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(temporary));
        std::vector<std::string> variables;
        if (c.moment == Moment::Flashing) {
            variables.push_back("AMBREL_FIRMWARE_DIR=" + firmware.toStdString());
        }
        start(variables);
        switch (c.moment) {
            case Moment::TrapsSet:
                // The shell catches SIGINT of its own from its start.
                ASSERT_TRUE(eventually([&] { return catches(run->pid(), SIGTERM); }, kPatience));
                break;
            case Moment::EmulatorStarting:
                // Its control socket is bound: the script waits for its answer.
                ASSERT_TRUE(eventually([&] { return QFile::exists(socket + ".ctl"); }, kPatience));
                break;
            case Moment::BeforeTheManager:
                ASSERT_TRUE(waitForOutput(QStringLiteral("run-manager: suite root"))) << said().toStdString();
                break;
            case Moment::WindowUp:
                ASSERT_FALSE(waitForWindow().isEmpty())
                    << said().toStdString() << readAll(log).toStdString() << threadsOf(processesMarked(mark));
                break;
            case Moment::Flashing:
                ASSERT_TRUE(waitForOutput(QStringLiteral("window driver: shown Firmware Update: There is a new "
                                                         "firmware")))
                    << said().toStdString();
                // The device's programming holds half way until released.
                ASSERT_TRUE(succeeded(
                    control({{"cmd", "set_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}, {"hex", "32"}})));
                command("answer Yes");
                ASSERT_TRUE(eventually([&] { return requestsOf(code::FirmwareProgressA) > 0; }, kPatience))
                    << said().toStdString();
                break;
        }
        ASSERT_TRUE(run->signalGroup(c.signal));
        if (c.moment == Moment::Flashing) {
            // The window stays until the update ends; the device stays too.
            ASSERT_TRUE(waitForOutput(QStringLiteral("window driver: shown Firmware Update: A firmware update is "
                                                     "in progress")))
                << said().toStdString();
            EXPECT_TRUE(succeeded(control({{"cmd", "ping"}})));
            control({{"cmd", "clear_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}});
        }
        expectEndedCleanly();
        if (c.moment == Moment::Flashing) {
            EXPECT_TRUE(said().contains("window driver: shown Firmware Update: Firmware successfully updated"))
                << said().toStdString();
        }
        run.reset();
    }
}

}  // namespace
