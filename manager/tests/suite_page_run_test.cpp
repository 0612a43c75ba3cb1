// Starting and stopping the suite from its page, in each mode, with the
// stand-ins and with the built capture server: the Stop button, the
// controls a run locks, the bullets that follow the monitor, the web button
// that follows the dashboard, and the way back to idle. Pictures of the page
// idle and running go to $FORM_SCREENSHOT_DIR.

#include "emulator_process.h"
#include "http_client.h"
#include "suite_page_fixture.h"
#include "ui/square_icon.h"
#include "utils/physical_memory.h"

#include <QIcon>
#include <QLineEdit>

using namespace manager_testing;
using Monitor = AmbrelMonitor;

namespace {

// The picture's eye fills the icon: at 16 pixels it is still an eye.
bool sameIcon(const QIcon& shown, const char* resource) {
    // Compares the rendered 32 pixel images, as two QIcon objects cannot be compared directly. The
    // null check comes first, and the drawing must also span at least 12 of 16 pixels.
    return !shown.isNull() && shown.pixmap(32, 32).toImage() == squareIcon(resource).pixmap(32, 32).toImage() &&
           drawnWidth(shown, 16) >= 12;
}

// Adds to the page fixture the checks shared by the tests below: what the page looks like during a
// run, and the way back to idle.
class SuiteRunTest : public SuitePageTest {
protected:
    // One list serves both directions: expectRunning wants these widgets disabled and
    // stopAndExpectIdle wants them enabled again. A control that a run newly locks belongs here,
    // and both checks then cover it.
    std::vector<QWidget*> lockedWhileRunning() const {
        return {ui->AmbrelEditES,        ui->AmbrelEditQL,     ui->AmbrelEditServer,
                ui->AmbrelBrowse,        ui->AmbrelBrowse_2,   ui->AmbrelCapturePath,
                ui->AmbrelAnalyzePath,   ui->elasticHeapSizeComboBox, ui->FirmwareSelectionBT,
                ui->pushButton_2,        ui->features_flash_btn, ui->https_ambrel_checkbox};
    }

    // Holds from the click on Start onwards, before any part has reported itself started, which is
    // why tests call it without waiting first.
    void expectRunning() {
        EXPECT_TRUE(window->ambrelRunning);
        EXPECT_EQ(ui->AmbrelStart->text(), "Stop");
        EXPECT_TRUE(sameIcon(ui->AmbrelStart->icon(), ":/ambrel_icons/red_eye.png"));
        EXPECT_TRUE(ui->AmbrelStart->isEnabled());
        for (QWidget* widget : lockedWhileRunning()) {
            EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
        }
        // The flash button is hidden as well as disabled. isHidden reads the widget's own flag, so
        // the answer does not depend on the window being on screen.
        EXPECT_TRUE(ui->features_flash_btn->isHidden());
        EXPECT_TRUE(enabledModes().empty());
    }

    // Stop, the button disabled at once, then idle once the suite is down.
    void stopAndExpectIdle() {
        ui->AmbrelStart->click();
        // Checked before events are processed again: the click merely begins the stop. The button
        // is locked against a second click while the suite still counts as running.
        EXPECT_FALSE(ui->AmbrelStart->isEnabled());
        EXPECT_TRUE(window->ambrelRunning);
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(processEventsUntil([&] { return !window->ambrelRunning; }, std::chrono::seconds(30)));
        // Checked without further waiting, so ambrelRunning may turn false no earlier than the end
        // of the last child.
        EXPECT_FALSE(anyChildRunning());
        EXPECT_EQ(ui->AmbrelStart->text(), "Start");
        EXPECT_TRUE(sameIcon(ui->AmbrelStart->icon(), ":/ambrel_icons/blue_eye.png"));
        EXPECT_TRUE(ui->AmbrelStart->isEnabled());
        for (QWidget* widget : lockedWhileRunning()) {
            EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        }
        EXPECT_FALSE(ui->features_flash_btn->isHidden());
        // All five modes have to come back, whichever one was running, so a test can select the
        // next mode straight after this helper.
        EXPECT_EQ(enabledModes(), (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_FALSE(ui->AmbrelAccessWebButton->isEnabled());
    }

    // Target_Dashboard is handled by the default branch, so a target added to the enum would
    // silently get the dashboard's bullet.
    QLabel* bulletOf(Monitor::ambrelmonitor_target target) const {
        switch (target) {
            case Monitor::Target_Corvane:
                return ui->AmbrelBulletServer;
            case Monitor::Target_Database:
                return ui->AmbrelBulletES;
            default:
                return ui->AmbrelBulletQL;
        }
    }
};

// Runs the five modes one after another in the same window, so each round also shows that the
// previous stop left the page fit for another start.
TEST_F(SuiteRunTest, EachModeStartsItsPartsAndStopsBackToIdle) {
    using Targets = std::vector<Monitor::ambrelmonitor_target>;
    struct ModeCase {
        const char* name;
        int mode;
        Targets started;
        Targets disabled;
    };
    // The mode is the index in the combo box. In each row, started and disabled together name the
    // three parts once: mode 4 starts the database and the dashboard and leaves the capture server
    // disabled.
    const ModeCase cases[] = {
        {"Full Ambrel", 0, {Monitor::Target_Corvane, Monitor::Target_Database, Monitor::Target_Dashboard}, {}},
        {"Capture Machine", 1, {Monitor::Target_Corvane}, {Monitor::Target_Database, Monitor::Target_Dashboard}},
        {"Dashboard", 2, {Monitor::Target_Dashboard}, {Monitor::Target_Corvane, Monitor::Target_Database}},
        {"Database", 3, {Monitor::Target_Database}, {Monitor::Target_Corvane, Monitor::Target_Dashboard}},
        {"DDBB & Dashb", 4, {Monitor::Target_Database, Monitor::Target_Dashboard}, {Monitor::Target_Corvane}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui->AmbrelModeComboBox->setCurrentIndex(c.mode);
        // Drops anything asked up to and including the change of mode, so the check after the
        // click concerns the start alone.
        prompts->asked.clear();
        ui->AmbrelStart->click();
        EXPECT_TRUE(boxes().empty());
        expectRunning();
        // The parts report themselves started in no fixed order, so the wait ends when all the
        // expected bullets show it at the same time.
        ASSERT_TRUE(processEventsUntil([&] {
            for (auto target : c.started) {
                if (!bulletShows(bulletOf(target), target, Monitor::Status_Started)) return false;
            }
            return true;
        }));
        for (auto target : c.disabled) {
            EXPECT_TRUE(bulletShows(bulletOf(target), target, Monitor::Status_Disabled)) << target;
        }
        // The web button depends on the dashboard being among the started parts: on in modes 0, 2
        // and 4, off in modes 1 and 3.
        const bool dashboard =
            std::find(c.started.begin(), c.started.end(), Monitor::Target_Dashboard) != c.started.end();
        EXPECT_EQ(ui->AmbrelAccessWebButton->isEnabled(), dashboard);
        // Repeated now that the parts are up, since their status changes must not unlock a control
        // or alter the Stop button.
        expectRunning();

        stopAndExpectIdle();
        // Parts that took part in the run end as Stopped. The disabled ones are left out, as they
        // never started.
        for (auto target : c.started) {
            EXPECT_TRUE(bulletShows(bulletOf(target), target, Monitor::Status_Stopped)) << target;
        }
    }
}

TEST_F(SuiteRunTest, StopRightAfterRunNeverShowsAPartStartedNorTheDashboardButton) {
    ui->AmbrelModeComboBox->setCurrentIndex(0);
    // After each status has reached the page: is a bullet green, is the
    // dashboard's button on?
    std::vector<std::string> shownStarted;
    // Qt calls slots in the order they were connected, so this one, connected after the page's
    // own, sees the page with the status already applied. A check after the stop would miss a
    // bullet that was green for a moment.
    QObject::connect(window->suiteMonitor(), &Monitor::StatusChanged, window.get(),
                     [&](Monitor::ambrelmonitor_target target, Monitor::ambrelmonitor_status status) {
                         // Looks at all three bullets on every status, not just at the one the
                         // signal names, so a wrong change to another part's bullet is recorded
                         // too.
                         for (auto part : {Monitor::Target_Corvane, Monitor::Target_Database,
                                           Monitor::Target_Dashboard}) {
                             if (bulletShows(bulletOf(part), part, Monitor::Status_Started)) {
                                 shownStarted.push_back("bullet " + std::to_string(part));
                             }
                         }
                         if (ui->AmbrelAccessWebButton->isEnabled()) {
                             shownStarted.push_back("dashboard button after " + std::to_string(target) + "/" +
                                                    std::to_string(status));
                         }
                     });
    // Stop follows without waiting for any part to start, so a late start report can arrive while
    // the suite is already going down.
    ui->AmbrelStart->click();
    expectRunning();
    stopAndExpectIdle();
    // Compared with an empty list rather than tested with empty(), so that a failure prints which
    // bullet or button came on.
    EXPECT_EQ(shownStarted, std::vector<std::string>{});
    for (auto target : {Monitor::Target_Corvane, Monitor::Target_Database, Monitor::Target_Dashboard}) {
        EXPECT_TRUE(bulletShows(bulletOf(target), target, Monitor::Status_Stopped)) << target;
    }
}

TEST_F(SuiteRunTest, TsharkMissingFromThePathWarnsAndTheStartGoesOn) {
    // PATH names an existing folder with nothing in it, so the search for tshark fails for want of
    // the program, not of the folder.
    const std::string emptyFolder = standins.path("no-programs");
    std::filesystem::create_directory(emptyFolder);
    ScopedVariable path("PATH", emptyFolder);
    ui->AmbrelModeComboBox->setCurrentIndex(3);
    ui->AmbrelStart->click();
    EXPECT_EQ(boxes(), (std::vector<Box>{{"Wireshark is not installed",
                                          "Wireshark (with tshark) is not installed, please download and install "
                                          "from <a href=\"https://www.wireshark.org/download.html\">here</a>. "
                                          "Without wireshark, filtering on downloaded pcap files will not work.",
                                          QMessageBox::Warning}}));
    expectRunning();
    // The warning must not hold back the start: the database still has to reach Started with this
    // PATH.
    ASSERT_TRUE(processEventsUntil(
        [&] { return bulletShows(ui->AmbrelBulletES, Monitor::Target_Database, Monitor::Status_Started); }));
    stopAndExpectIdle();
}

TEST_F(SuiteRunTest, TheDatabaseGetsTheChosenHeapAndOneGigabyteOnTheSmallestMachine) {
    struct HeapCase {
        uint64_t memory;
        int choice;
        const char* options;
    };
    // Each row pairs the machine's memory in bytes with an index in the heap combo box: index 1
    // with 16000000000 bytes must give 4g, index 0 with 1000000000 bytes must give 1g. Both the
    // initial and the maximum heap are set to that size.
    const HeapCase cases[] = {{16000000000ull, 1, "-Xms4g -Xmx4g"}, {1000000000ull, 0, "-Xms1g -Xmx1g"}};
    for (const HeapCase& c : cases) {
        SCOPED_TRACE(c.options);
        // Has to be in place before openWindow, so that the new window sees these figures from its
        // start.
        PhysicalMemoryOverride memory([&] { return PhysicalMemory{c.memory, c.memory / 2}; });
        openWindow();
        // Without this the second case would find the "ready" event of the first, stop waiting at
        // once and read the old environment.
        standins.clearRecord();
        ui->elasticHeapSizeComboBox->setCurrentIndex(c.choice);
        ui->AmbrelModeComboBox->setCurrentIndex(3);
        ui->AmbrelStart->click();
        ASSERT_TRUE(processEventsUntil([&] { return !standins.events("elasticsearch", "ready").empty(); }));
        const std::vector<std::string> variables = standins.events("elasticsearch", "env");
        // The expected variable goes through recordEscaped to match the form in which the record
        // keeps its entries.
        EXPECT_NE(std::find(variables.begin(), variables.end(),
                            standins::recordEscaped(std::string("ES_JAVA_OPTS=") + c.options)),
                  variables.end());
        // The suite has to be idle before the next round replaces the window.
        stopAndExpectIdle();
    }
}

TEST_F(SuiteRunTest, ClosingTheWindowWhileTheSuiteRunsEndsItsChildren) {
    ui->AmbrelModeComboBox->setCurrentIndex(4);
    ui->AmbrelStart->click();
    ASSERT_TRUE(processEventsUntil([&] {
        return bulletShows(ui->AmbrelBulletES, Monitor::Target_Database, Monitor::Status_Started) &&
               bulletShows(ui->AmbrelBulletQL, Monitor::Target_Dashboard, Monitor::Status_Started);
    }));
    // The process ids are copied first, because the monitor that knows the processes is reached
    // through the window and cannot be asked once that is gone.
    const qint64 database = window->suiteMonitor()->processOf(Monitor::Target_Database)->processId();
    const qint64 dashboard = window->suiteMonitor()->processOf(Monitor::Target_Dashboard)->processId();
    // The children's last statuses come while the window goes: none may
    // reach its page.
    window.reset();
    // There is no waiting between the reset and these checks, so destroying the window must itself
    // see both children to their end.
    EXPECT_FALSE(processAlive(static_cast<pid_t>(database)));
    EXPECT_FALSE(processAlive(static_cast<pid_t>(dashboard)));
}

TEST_F(SuiteRunTest, FullAmbrelWithTheBuiltServerOpensTheDashboardAndStops) {
    // The server's devices and folders reach it through the environment,
    // which changes only while no window (and so none of its library's
    // threads) runs.
    std::optional<nerivo::testing::EmulatorProcess> emulator;
    corvane::testing::CorvaneFolders folders;
    // The emulator is held in an optional so that it can be constructed inside this callback,
    // together with the variables, instead of at its declaration while the fixture's window is
    // still open.
    reopenWindowAfter([&] {
        emulator.emplace();
        standins.setVariable("AMBREL_CORVANE", CORVANE_PATH);
        standins.setVariable("CORVANE_INSTALL_DIR", folders.install());
        standins.setVariable("CORVANE_LOG_FILE", folders.logFile());
        standins.setVariable("CORVANE_CONTROL_SOCKET", folders.socketName());
        standins.setVariable("NERIVO_FIRMWARE_DIR", folders.path("firmware"));
    });
    // Has to exist before the web button is clicked, since the address is read from its list
    // afterwards.
    UrlRecorder browser;
    const QDir pictures = screenshotFolder();
    window->show();
    ui->tabWidget->setCurrentWidget(ui->ambrel_tab);
    // Gives the shown page time to lay out and paint before the picture is taken.
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(window->grab().save(pictures.filePath("suite_page_idle.png")));

    ui->AmbrelModeComboBox->setCurrentIndex(0);
    ui->AmbrelStart->click();
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return bulletShows(ui->AmbrelBulletServer, Monitor::Target_Corvane, Monitor::Status_Started) &&
                   bulletShows(ui->AmbrelBulletES, Monitor::Target_Database, Monitor::Status_Started) &&
                   bulletShows(ui->AmbrelBulletQL, Monitor::Target_Dashboard, Monitor::Status_Started);
        },
        std::chrono::seconds(30)));
    const std::string server = "http://127.0.0.1:" + std::to_string(serverPort) + "/";
    // A started bullet is not taken as proof that the server answers yet, so its address is asked
    // repeatedly until it returns 200.
    ASSERT_TRUE(processEventsUntil([&] { return nerivo::testing::httpGet(server).status == 200; },
                                   std::chrono::seconds(30)));
    ASSERT_TRUE(ui->AmbrelAccessWebButton->isEnabled());
    ui->AmbrelAccessWebButton->click();
    const QString dashboard = QStringLiteral("http://127.0.0.1:%1").arg(standins.dashboardPort());
    // The address is compared exactly: plain http, the dashboard's port and no trailing slash. The
    // slash is added just for the request below.
    EXPECT_EQ(browser.opened, QStringList{dashboard});
    ASSERT_TRUE(processEventsUntil(
        [&] { return nerivo::testing::httpGet(dashboard.toStdString() + "/").status == 200; }));
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(window->grab().save(pictures.filePath("suite_page_running.png")));

    stopAndExpectIdle();
    // Beyond being gone, the built server must have ended by itself with code 0; on Unix QProcess
    // reports a process killed by a signal as CrashExit.
    QProcess* corvane = window->suiteMonitor()->processOf(Monitor::Target_Corvane);
    EXPECT_EQ(corvane->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(corvane->exitCode(), 0);
}

}  // namespace
