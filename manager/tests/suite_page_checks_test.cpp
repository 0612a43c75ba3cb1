// The suite page's checks before a start: each failure shows its box and
// starts nothing; and what the page does without a start: bullets per mode,
// the heap sizes, the folder fields and their pickers, the dashboard's
// address.

#include "suite_page_fixture.h"
#include "ui/square_icon.h"
#include "utils/physical_memory.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <functional>

using namespace manager_testing;

namespace {

const QString kPortError = QStringLiteral("Error getting port from the Ambrel Capture Machine config file: ");
const QString kPortTitle = QStringLiteral("Error reading config file");

QString missingFile(const std::string& path) {
    return QStringLiteral("Ambrel Mode issues: Cannot find config file '%1'").arg(QString::fromStdString(path));
}

// The text names the port twice; a single arg call fills both, as it replaces every %1.
Box dashboardBusy(int port) {
    return {"Dashboard port already busy",
            QStringLiteral("Unable to start the Ambrel Dashboard at port [%1] because the port is already busy. This "
                           "means that there is already an application that uses port [%1]. Try with another one: set http_port "
                           "in the Dashboard Settings of this page (their Edit button).")
                .arg(port),
            QMessageBox::Critical};
}

TEST_F(SuitePageTest, EachFailedStartCheckShowsItsBoxAndStartsNothing) {
    struct CheckCase {
        const char* name;
        int mode;
        // Runs after the window is open and the mode is chosen, just before the click, so it is
        // the start's own check that meets the fault and not the window's start-up.
        std::function<void(SuitePageTest&)> spoil;
        std::vector<Box> boxes;
        // Modes still selectable after the failed start. A missing file takes away the modes that
        // need it: the server's takes 0 and 1, the database's 0, 3 and 4, the dashboard's 0, 2 and
        // 4.
        std::vector<int> enabledModes;
        QStringList folderDialogs;
    };
    const std::vector<int> all{0, 1, 2, 3, 4};
    // Held for the whole table: no other case's free port can be this one.
    QTcpServer holder;
    // Port 0 lets the system choose a free port. The listener lives until the test ends.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const int heldPort = holder.serverPort();
    // A Linux user is told what to run, never about Windows files.
    const QString redisInstaller =
        QStringLiteral("Redis is not installed: %1 was not found. Install it with \"sudo apt-get install "
                       "redis-server\", or set AMBREL_REDIS_SERVER to its redis-server program.")
            .arg(QString::fromStdString(standins.path("no-redis")));
    const QString redisStopped = QStringLiteral(
        "Redis is not running. Start it with \"sudo systemctl start redis-server\" (or run redis-server) and try "
        "again.");
    const Box badFolders{"Incorrect Ambrel Paths",
                         "At least one of the captures path is not valid, please select a valid folder and try again",
                         QMessageBox::Warning};
    // Mode 0 is the whole suite, 1 the capture server, 2 the dashboard, 3 the database, 4 database
    // and dashboard. The Redis case lists "redis-cli" and "redis" as running, since neither may
    // pass for the server. Port 65536 is one above the highest valid port. The last case expects
    // no box at all: without a mode the click does nothing.
    const CheckCase cases[] = {
        {"captures folder missing", 0,
         [](SuitePageTest& t) { t.ui->AmbrelCapturePath->setText(QString::fromStdString(t.standins.path("gone"))); },
         {badFolders}, all, {"Capture Directory", "Analyze Captures Directory"}},
        {"analysed folder is a file", 3,
         [](SuitePageTest& t) {
             // A plain file exists at this path, so a check for mere existence would let it pass.
             writeWholeFile(t.standins.path("plain"), "");
             t.ui->AmbrelAnalyzePath->setText(QString::fromStdString(t.standins.path("plain")));
         },
         {badFolders}, all, {"Capture Directory", "Analyze Captures Directory"}},
        {"captures folder empty", 2, [](SuitePageTest& t) { t.ui->AmbrelCapturePath->clear(); }, {badFolders}, all,
         {"Capture Directory", "Analyze Captures Directory"}},
        {"Redis not installed", 0,
         [](SuitePageTest& t) { t.standins.setVariable("AMBREL_REDIS_SERVER", t.standins.path("no-redis")); },
         {{"Redis is not installed", redisInstaller, QMessageBox::Critical}}, all, {}},
        {"Redis not running", 0,
         [](SuitePageTest& t) { t.processes = QStringList{"systemd", "redis-cli", "redis", "bash"}; },
         {{"Redis is not running", redisStopped, QMessageBox::Critical}}, all, {}},
        {"server configuration missing in Capture Machine", 1,
         [](SuitePageTest&) { std::filesystem::remove(SuiteStandins::serverConfigPath()); },
         {{"", missingFile(SuiteStandins::serverConfigPath()), QMessageBox::Warning}}, {2, 3, 4}, {}},
        {"database configuration missing in Full Ambrel", 0,
         [](SuitePageTest& t) { std::filesystem::remove(t.databaseConfig()); },
         {{"", missingFile(SuiteStandins::databaseConfigFolder() + "/elasticsearch.yml"), QMessageBox::Warning}},
         {1, 2}, {}},
        {"database configuration missing in DDBB & Dashb", 4,
         [](SuitePageTest& t) { std::filesystem::remove(t.databaseConfig()); },
         {{"", missingFile(SuiteStandins::databaseConfigFolder() + "/elasticsearch.yml"), QMessageBox::Warning}},
         {1, 2}, {}},
        {"dashboard configuration is a folder in Dashboard mode", 2,
         [](SuitePageTest& t) {
             // The file has to go before a folder can take its name. A folder exists but cannot be
             // opened for writing, even by root, so this gives the permissions box on every
             // account. writeGoodFiles removes the folder again for the next case.
             std::filesystem::remove(t.dashboardConfig());
             std::filesystem::create_directory(t.dashboardConfig());
         },
         {{"",
           QStringLiteral("Missing Permissions for '%1'. Did skip rebooting after installation or changed this file?")
               .arg(QString::fromStdString(standins.root() + "/dashboard/grafana/conf/grafana.ini")),
           QMessageBox::Warning}},
         {1, 3}, {}},
        {"server configuration without a port", 1,
         [](SuitePageTest& t) { t.standins.writeServerConfig("server:\n  address: 0.0.0.0\n"); },
         {{kPortTitle, kPortError + "Unknown error", QMessageBox::Critical}}, all, {}},
        {"port 65536 is no port", 0,
         [](SuitePageTest& t) { t.standins.writeServerConfig("server:\n  port: 65536\n"); },
         {{kPortTitle, kPortError + "Unknown error", QMessageBox::Critical}}, all, {}},
        {"port held by a loopback listener", 1,
         [heldPort](SuitePageTest& t) {
             t.standins.writeServerConfig("server:\n  port: " + std::to_string(heldPort) + "\n");
         },
         {{"Ambrel Server port already busy",
           QStringLiteral("Unable to start the Ambrel Capture Machine Server at port [%1] because the port is already "
                          "busy. This means that there is already an application that uses port [%1]. Try with "
                          "another one")
               .arg(heldPort),
           QMessageBox::Critical}},
         all, {}},
        {"dashboard port held in Dashboard mode", 2,
         [heldPort](SuitePageTest& t) {
             t.writeDashboardConfig("[server]\nhttp_addr = 127.0.0.1\nhttp_port = " + std::to_string(heldPort) +
                                    "\nprotocol = http\n");
         },
         {dashboardBusy(heldPort)}, all, {}},
        {"dashboard port held in DDBB & Dashb", 4,
         [heldPort](SuitePageTest& t) {
             // No http_addr here: the busy port must be found without an address in the file.
             t.writeDashboardConfig("[server]\nhttp_port = " + std::to_string(heldPort) + "\n");
         },
         {dashboardBusy(heldPort)}, all, {}},
        {"dashboard port held in Full Ambrel", 0,
         [heldPort](SuitePageTest& t) {
             t.writeDashboardConfig("[server]\nhttp_port = " + std::to_string(heldPort) + "\n");
         },
         {dashboardBusy(heldPort)}, all, {}},
        {"no mode chosen", 0, [](SuitePageTest& t) { t.ui->AmbrelModeComboBox->setCurrentIndex(-1); }, {}, all, {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The files come before the window, because the window checks the dashboard's
        // configuration while it is built and would warn and disable modes. The new window also
        // brings enabled modes, good folders and an empty list of boxes.
        writeGoodFiles();
        openWindow();
        ui->AmbrelModeComboBox->setCurrentIndex(c.mode);
        c.spoil(*this);
        // Taken before the click, so that a button left with another text after a refused start is
        // noticed.
        const QString startText = ui->AmbrelStart->text();
        ui->AmbrelStart->click();
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(folderDialogs(), c.folderDialogs);
        EXPECT_EQ(enabledModes(), c.enabledModes);
        EXPECT_FALSE(window->ambrelRunning);
        EXPECT_EQ(ui->AmbrelStart->text(), startText);
        EXPECT_TRUE(ui->AmbrelStart->isEnabled());
        EXPECT_TRUE(ui->AmbrelEditServer->isEnabled());
        EXPECT_TRUE(ui->https_ambrel_checkbox->isEnabled());
        // Gives the event loop time to carry out a start that was only queued; without it such a
        // start would go unseen.
        processEventsFor(std::chrono::milliseconds(50));
        EXPECT_FALSE(anyChildRunning());
        // A child that had started and already ended would pass the check above, but it would have
        // left a record.
        EXPECT_TRUE(standins.record("corvane").empty() && standins.record("elasticsearch").empty() &&
                    standins.record("grafana-server").empty());
        // The process list and the variable belong to the fixture, so neither writeGoodFiles nor
        // openWindow restores them. Without these two lines the cases after the Redis ones would
        // stop at the Redis check.
        processes = QStringList{"redis-server"};
        standins.setVariable("AMBREL_REDIS_SERVER", standins.path("redis-server"));
    }
}

TEST_F(SuitePageTest, InvalidYamlShowsTheLibrarysTextThenUnknownError) {
    // The bracket is never closed, so the parser fails before any port can be looked up.
    standins.writeServerConfig("server: [port: 80\n");
    ui->AmbrelModeComboBox->setCurrentIndex(1);
    ui->AmbrelStart->click();
    const std::vector<Box> shown = boxes();
    // Fatal, because the lines below index both boxes.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, kPortTitle);
    EXPECT_TRUE(shown[0].text.startsWith(kPortError)) << shown[0].text.toStdString();
    EXPECT_GT(shown[0].text.size(), kPortError.size());
    // The first box must carry a detail of its own after the prefix. Its wording belongs to the
    // YAML library, so it is not compared word for word.
    EXPECT_NE(shown[0].text, kPortError + "Unknown error");
    EXPECT_EQ(shown[1], (Box{kPortTitle, kPortError + "Unknown error", QMessageBox::Critical}));
    EXPECT_FALSE(window->ambrelRunning);
    EXPECT_FALSE(anyChildRunning());
}

TEST_F(SuitePageTest, TheRedisTestReadsTheRunningProcessesOfThisMachine) {
    // No override: the real process table, with a stand-in named as Redis's
    // server running in it.
    realProcesses = true;
    const std::string program = standins.path("redis-server-standin");
    std::filesystem::create_symlink(SUITE_STANDIN_PATH, program);
    QProcess redisServer;
    // This machine may run a Redis of its own, so the state before is what the last check compares
    // with, not plain false.
    const bool runningBefore = window->isRedisServerRunning();
    redisServer.start(QString::fromStdString(program), QStringList());
    ASSERT_TRUE(redisServer.waitForStarted());
    EXPECT_TRUE(processEventsUntil([&] { return window->isRedisServerRunning(); }));
    redisServer.kill();
    // Reaps the killed child. Until then it would stay in the process table as a zombie and could
    // still be counted.
    redisServer.waitForFinished();
    // Another Redis on this machine would keep it true.
    EXPECT_EQ(window->isRedisServerRunning(), runningBefore);
}

TEST_F(SuitePageTest, ConfigurationFileCheckTellsMissingFromUnwritableAndChecksAllThree) {
    EXPECT_EQ(window->slot_ambrel_check_configfiles(), 0);
    EXPECT_TRUE(boxes().empty());
    std::filesystem::remove(SuiteStandins::serverConfigPath());
    std::filesystem::remove(dashboardConfig());
    // Two files are missing and the result is still 1: it tells that something failed, not how
    // many files did.
    EXPECT_EQ(window->slot_ambrel_check_configfiles(), 1);
    // Both boxes appear, so the check does not stop at the first missing file; the dashboard's
    // comes before the server's.
    EXPECT_EQ(boxes(), (std::vector<Box>{{"", missingFile(dashboardConfig()), QMessageBox::Warning},
                                         {"", missingFile(SuiteStandins::serverConfigPath()), QMessageBox::Warning}}));
    // The missing server file rules out 0 and 1, the missing dashboard file 0, 2 and 4. Only the
    // database alone, mode 3, needs neither.
    EXPECT_EQ(enabledModes(), std::vector<int>{3});
    // A profile-relative path is checked in the home folder.
    EXPECT_TRUE(window->checkConfigFile(
        "USERPROFILE\\AppData\\Roaming\\Halvorn\\Ambrel\\elasticsearch\\elasticsearch.yml"));
}

TEST_F(SuitePageTest, GreyBulletsFollowTheChosenMode) {
    enum Colour { B, R };
    // R stands for the red status picture of a part the mode includes, B for the blue picture of a
    // part it leaves out.
    auto picture = [](Colour colour, const char* name) {
        return QPixmap(colour == R ? QStringLiteral(":/ambrel_status/%1_status_red.png").arg(name)
                                   : QStringLiteral(":/images/%1_blue.png").arg(name));
    };
    struct BulletCase {
        int mode;
        Colour server, database, dashboard;
    };
    // Columns are mode, server, database, dashboard. Mode 4, for example, leaves the server blue
    // and turns the other two red; -1 is no choice, so all three are blue.
    const BulletCase cases[] = {{0, R, R, R}, {1, R, B, B}, {2, B, B, R}, {3, B, R, B}, {4, B, R, R}, {-1, B, B, B}};
    // Reversed, so that every row is a change of the current index.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        SCOPED_TRACE(it->mode);
        ui->AmbrelModeComboBox->setCurrentIndex(it->mode);
        // samePicture refuses a null expected picture, so a wrong resource path fails here instead
        // of matching an empty bullet.
        EXPECT_TRUE(samePicture(ui->AmbrelBulletServer->pixmap(Qt::ReturnByValue), picture(it->server, "cv")));
        EXPECT_TRUE(samePicture(ui->AmbrelBulletES->pixmap(Qt::ReturnByValue), picture(it->database, "ddbb")));
        EXPECT_TRUE(samePicture(ui->AmbrelBulletQL->pixmap(Qt::ReturnByValue), picture(it->dashboard, "dashb")));
    }
}

TEST_F(SuitePageTest, StartUpLeavesTheSuiteIdleWithModeIconsAndTheWebButtonOff) {
    EXPECT_FALSE(window->ambrelRunning);
    EXPECT_FALSE(ui->AmbrelAccessWebButton->isEnabled());
    EXPECT_EQ(enabledModes(), (std::vector<int>{0, 1, 2, 3, 4}));
    // A dashboard in plain HTTP unchecks the form's HTTPS box.
    EXPECT_FALSE(ui->https_ambrel_checkbox->isChecked());
    const char* icons[] = {":/ambrel_icons/blue_eye.png", ":/images/cv_blue.png", ":/images/dashb_blue.png",
                           ":/images/ddbb_blue.png", ":/images/open_browser.png"};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        const QIcon shown = ui->AmbrelModeComboBox->itemIcon(index);
        ASSERT_FALSE(shown.isNull());
        // Only the eye of row 0 is put through squareIcon; the other rows show their picture as it
        // is.
        const QIcon expected = index == 0 ? squareIcon(icons[index]) : QIcon(icons[index]);
        // Compared as images, since QImage compares pixels while QIcon and QPixmap have no
        // equality operator.
        EXPECT_EQ(shown.pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage());
    }
    // The eye of "Full Ambrel" and of the suite's page is an eye at 16
    // pixels; the tall picture the boxes show would shrink it to a dot.
    EXPECT_LT(drawnWidth(QIcon(":/ambrel_icons/blue_eye.png"), 16), 8);
    EXPECT_GE(drawnWidth(ui->AmbrelModeComboBox->itemIcon(0), 16), 12);
    EXPECT_GE(drawnWidth(ui->tabWidget->tabIcon(ui->tabWidget->indexOf(ui->ambrel_tab)), 16), 12);
    // The window opens in mode 0, which includes the server, so its bullet is already red before
    // any choice.
    EXPECT_TRUE(samePicture(ui->AmbrelBulletServer->pixmap(Qt::ReturnByValue),
                            QPixmap(":/ambrel_status/cv_status_red.png")));
}

TEST_F(SuitePageTest, MissingDashboardConfigurationWarnsTwiceAtStartUpAndDisablesItsModes) {
    std::filesystem::remove(dashboardConfig());
    // Must exist before the second window, whose boxes appear inside its constructor. The
    // fixture's own prompts are only set up after a window has been built.
    ScriptedPrompts startUp;
    MainWindow second;
    const Box warning{"", missingFile(dashboardConfig()), QMessageBox::Warning};
    ASSERT_EQ(startUp.asked.size(), 2u);
    // Built by hand, because boxes() reads the fixture's prompts and not this local one.
    EXPECT_EQ((Box{startUp.asked[0].title, startUp.asked[0].text, startUp.asked[0].icon}), warning);
    EXPECT_EQ((Box{startUp.asked[1].title, startUp.asked[1].text, startUp.asked[1].icon}), warning);
    // There is no file to read a protocol from, and the box ends up unchecked all the same.
    EXPECT_FALSE(second.form()->https_ambrel_checkbox->isChecked());
    auto* model = qobject_cast<QStandardItemModel*>(second.form()->AmbrelModeComboBox->model());
    for (int row = 0; row < 5; ++row) {
        // Only the capture server alone and the database alone can do without the dashboard's
        // file.
        EXPECT_EQ(model->item(row)->isEnabled(), row == 1 || row == 3) << row;
    }
}

TEST_F(SuitePageTest, HeapSizesFollowTheMachinesMemory) {
    struct MemoryCase {
        const char* name;
        uint64_t total;
        QStringList items;
        QString current;
    };
    // The largest size offered is about half the memory, then halved in whole numbers: 16 GB gives
    // 8, 4, 2, 1 and 6 GB gives 3, 1. The choice is 2 where the list has it and the largest entry
    // otherwise, so 6 GB starts at 3. A total of 0 means the memory could not be read and gives
    // the fixed list 2, 1.
    const MemoryCase cases[] = {
        {"16 GB", 16000000000ull, {"8", "4", "2", "1"}, "2"},
        {"1 GB", 1500000000ull, {"1"}, "1"},
        {"unknown", 0, {"2", "1"}, "2"},
        {"6 GB", 6000000000ull, {"3", "1"}, "3"},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before the window opens, as the list is filled while the window is
        // built. It ends with this round of the loop.
        PhysicalMemoryOverride memory([&] { return PhysicalMemory{c.total, c.total / 2}; });
        openWindow();
        QComboBox* combo = ui->elasticHeapSizeComboBox;
        QStringList items;
        for (int index = 0; index < combo->count(); ++index) {
            items.append(combo->itemText(index));
            EXPECT_EQ(combo->itemData(index, Qt::TextAlignmentRole).toInt(), static_cast<int>(Qt::AlignCenter));
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(combo->currentText(), c.current);
        // Fatal, because lineEdit() is null for a combo box that is not editable.
        ASSERT_TRUE(combo->isEditable());
        // The line edit is there to centre the shown text; being read-only, it does not let the
        // user type a size that is not in the list.
        EXPECT_TRUE(combo->lineEdit()->isReadOnly());
        EXPECT_EQ(combo->lineEdit()->alignment(), Qt::AlignCenter);
    }
}

TEST_F(SuitePageTest, FolderFieldsTurnRedForAMissingFolderAndSaveOnlyTwoExistingOnes) {
    // Opens the store anew on each call. QSettings objects of one process on the same store see
    // each other's changes at once, so what the window saved is visible here without a sync.
    auto stored = [] {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "ambrel", "AmbrelManager");
        return store.value("AmbrelLastLocations/AmbrelCaptureDirectory").toString();
    };
    EXPECT_EQ(ui->AmbrelCapturePath->styleSheet(), "QLineEdit { }");
    EXPECT_EQ(ui->AmbrelAnalyzePath->styleSheet(), "QLineEdit { }");
    EXPECT_EQ(stored(), QString::fromStdString(captures()));

    const QString gone = QString::fromStdString(standins.path("gone"));
    ui->AmbrelCapturePath->setText(gone);
    EXPECT_EQ(ui->AmbrelCapturePath->styleSheet(), "QLineEdit { color: red; }");
    // The two fields are judged as a pair: the analysed folder still exists, yet it turns red
    // along with the missing one.
    EXPECT_EQ(ui->AmbrelAnalyzePath->styleSheet(), "QLineEdit { color: red; }");
    // The store keeps the last good folder while a field names a missing one.
    EXPECT_EQ(stored(), QString::fromStdString(captures()));

    const std::string other = standins.path("other");
    std::filesystem::create_directory(other);
    ui->AmbrelCapturePath->setText(QString::fromStdString(other));
    // One good folder in the first field clears the red of both, and only now is the new folder
    // saved.
    EXPECT_EQ(ui->AmbrelAnalyzePath->styleSheet(), "QLineEdit { }");
    EXPECT_EQ(stored(), QString::fromStdString(other));
}

TEST_F(SuitePageTest, FolderPickersTakeAWritableFolderAndACancelChangesNothing) {
    const QString current = QString::fromStdString(captures());
    const QString chosen = QString::fromStdString(standins.path("chosen"));
    std::filesystem::create_directory(chosen.toStdString());
    writeWholeFile(standins.path("plain"), "");
    auto stored = [] {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "ambrel", "AmbrelManager");
        store.beginGroup("AmbrelLastLocations");
        QStringList values;
        // Reads every key of the group with its value, so a key that was added shows up as well as
        // one that was changed.
        for (const QString& key : store.childKeys()) values.append(key + "=" + store.value(key).toString());
        return values;
    };
    struct PickCase {
        const char* name;
        QString fieldBefore;
        QString answer;
        QString fieldAfter;
    };
    // An empty answer stands for a cancelled dialog. The last case answers with a plain file,
    // which must be ignored without a box.
    const PickCase cases[] = {
        {"a writable folder is taken", current, chosen, chosen},
        {"cancel keeps the field's folder", current, "", current},
        // The dialog starts in the home folder, which must not become the
        // captures folder nor be saved as one.
        {"cancel from a missing folder keeps it", "/no/such/folder", "", "/no/such/folder"},
        {"an answer that is no folder keeps the field", current, QString::fromStdString(standins.path("plain")),
         current},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [button, field, title] :
             {std::make_tuple(ui->AmbrelBrowse, ui->AmbrelCapturePath, "Capture Directory"),
              std::make_tuple(ui->AmbrelBrowse_2, ui->AmbrelAnalyzePath, "Analyze Captures Directory")}) {
            // Each press is judged alone; otherwise the dialogs of earlier rounds would be in the
            // list too.
            prompts->asked.clear();
            field->setText(c.fieldBefore);
            const QStringList storedBefore = stored();
            prompts->paths = {c.answer};
            button->click();
            EXPECT_EQ(field->text(), c.fieldAfter);
            EXPECT_EQ(folderDialogs(), QStringList{title});
            EXPECT_TRUE(boxes().empty());
            // A field that stays as it was must leave the store as it was. Where the folder
            // changes, only the field is checked here.
            if (c.fieldAfter == c.fieldBefore) {
                EXPECT_EQ(stored(), storedBefore);
            }
            // Puts a good folder back. The fields are judged as a pair, so one left at
            // "/no/such/folder" would also affect the other picker's round.
            field->setText(current);
        }
    }
}

TEST_F(SuitePageTest, AFolderThatCannotBeWrittenIsRefusedWithABox) {
    // No one writes into a process's own /proc folder, root included.
    const std::string locked = "/proc/self";
    // Checks the premise first: if this folder were writable, the test would prove nothing about
    // the refusal.
    ASSERT_FALSE(QFileInfo(QString::fromStdString(locked)).isWritable());
    const QString current = QString::fromStdString(captures());
    prompts->paths = {QString::fromStdString(locked)};
    ui->AmbrelBrowse->click();
    // The refused folder must not reach the field, not even while the box is shown.
    EXPECT_EQ(ui->AmbrelCapturePath->text(), current);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"", "You must have write permission to the output directory",
                                          QMessageBox::Warning}}));
}

TEST_F(SuitePageTest, DashboardAddressFromItsConfigurationWithDefaultsForBlanks) {
    // A blank or absent address becomes localhost, a blank or absent port 3000, an absent protocol
    // http. "HTTPS" in capitals comes out as https, and a file without a [server] section gets all
    // three defaults.
    const std::pair<const char*, const char*> cases[] = {
        {"[server]\nhttp_addr = dash.local\nhttp_port = 3001\nprotocol = http\n", "http://dash.local:3001"},
        {"[server]\nhttp_addr =   \nhttp_port = 3001\nprotocol = http\n", "http://localhost:3001"},
        {"[server]\nhttp_addr = 127.0.0.1\nprotocol = http\n", "http://127.0.0.1:3000"},
        {"[server]\nhttp_addr = 127.0.0.1\nhttp_port =\n", "http://127.0.0.1:3000"},
        {"[server]\nprotocol = HTTPS\nhttp_port = 8443\n", "https://localhost:8443"},
        {"[paths]\ndata = /var/lib/dashboard\n", "http://localhost:3000"},
    };
    // Takes over http and https addresses before the first call, so none goes out to the desktop.
    // It must live through the loop.
    UrlRecorder recorder;
    QStringList expected;
    for (const auto& [ini, url] : cases) {
        writeDashboardConfig(ini);
        window->slot_access_ambrel_web();
        expected.append(url);
    }
    // The same window answers for all the files, so it has to read the configuration afresh on
    // each call; a kept value would repeat an earlier address.
    EXPECT_EQ(recorder.opened, expected);
    EXPECT_TRUE(boxes().empty());
}

// Without a browser (the offscreen desktop has none) the address is shown,
// for the user to open it by hand: whole on one line, and selectable to copy.
TEST_F(SuitePageTest, DashboardAddressIsShownWholeAndSelectableWhenNoBrowserOpens) {
    // Shows each message box for real, notes how its text is laid out, then hands it to the
    // scripted exec, which records and answers it as usual.
    struct ShownBox : ScriptedPrompts {
        int exec(QDialog& dialog) override {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                // Only a box that has been shown has its final size, and the label's width decides
                // where lines break.
                box->show();
                picture = box->grab();
                // The object name Qt gives to the text label of its message boxes. If it were not
                // found, lines would stay empty and the test would fail.
                const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                if (label != nullptr) {
                    flags = label->textInteractionFlags();
                    // The label's text as the label lays it out.
                    QTextDocument document;
                    // QLabel does not tell where it breaks its lines, so its text is laid out
                    // again with the same font and width. documentLayout() is called so that the
                    // blocks have their lines before they are read.
                    document.setDefaultFont(label->font());
                    document.setHtml(label->text());
                    document.setTextWidth(label->contentsRect().width());
                    document.documentLayout();
                    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                        for (int line = 0; line < block.layout()->lineCount(); ++line) {
                            const QTextLine shown = block.layout()->lineAt(line);
                            // A line's length can include the space it was broken at, which would
                            // spoil the comparison with the address.
                            lines.append(block.text().mid(shown.textStart(), shown.textLength()).trimmed());
                        }
                    }
                }
                box->hide();
            }
            return ScriptedPrompts::exec(dialog);
        }
        Qt::TextInteractionFlags flags;
        QStringList lines;
        QPixmap picture;
    };
    // With scheme and port this makes a 70-character address, and its hyphens offer many places to
    // break the line.
    const std::string longAddress = "dashboard-of-the-capture-machine-in-the-laboratory.example";
    for (const std::string& address : {std::string("127.0.0.1"), longAddress}) {
        SCOPED_TRACE(address);
        writeDashboardConfig("[server]\nhttp_addr = " + address + "\nhttp_port = 3001\nprotocol = http\n");
        // A new one for each address, so that one recorded box means one box per call.
        ShownBox shown;
        window->slot_access_ambrel_web();
        ASSERT_EQ(shown.asked.size(), 1u);
        EXPECT_EQ(shown.asked[0].title, "No web browser");
        const QString url = QStringLiteral("http://%1:3001").arg(QString::fromStdString(address));
        // QStringList::contains compares whole entries: an address broken over two lines, or
        // sharing its line with other words, does not match.
        EXPECT_TRUE(shown.lines.contains(url)) << shown.lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.flags.testFlag(Qt::TextSelectableByMouse));
        // Each address has a file name of its own, so the second picture does not overwrite the
        // first.
        EXPECT_TRUE(shown.picture.save(screenshotFolder().filePath(
            QStringLiteral("no_web_browser_%1.png").arg(address == longAddress ? "long" : "short"))));
    }
}

}  // namespace
