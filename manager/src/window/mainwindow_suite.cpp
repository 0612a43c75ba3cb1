// The suite page: the checks before a start, start and stop of the suite
// through the monitor, the bullets that follow it, the dashboard's address
// and protocol, the captures folders, the database's heap size and the
// editors of the three configuration files.

#include "window/mainwindow.h"

#include "log/tablogger.h"
#include "suite/dashboard_config.h"
#include "suite/heap_sizes.h"
#include "suite/process_names.h"
#include "suite/server_port.h"
#include "suite/suite_paths.h"
#include "ui/highlighted_icon.h"
#include "ui/prompts.h"
#include "ui/square_icon.h"
#include "ui/tool_box_icons.h"
#include "ui_mainwindow.h"
#include "utils/paths.h"
#include "utils/physical_memory.h"
#include "utils/widget_helpers.h"
#include "widgets/configfileeditor.h"

#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QIcon>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Monitor = AmbrelMonitor;

// The three configuration files the page checks and edits. pathOf gives the path of each, and the
// lists in suiteModes say which of them a start mode depends on.
enum class SuiteFile { Dashboard, Database, Server };

// What one start mode needs: the command handed to the monitor, the configuration files that must
// be usable first, whether the capture machine's port is tested, and the picture of its combo box
// item. The dashboard's port has no flag of its own, because startsDashboard derives that from the
// file list.
struct SuiteMode {
    Monitor::ambrelmonitor_command command;
    // Checked before a start, in this order.
    std::vector<SuiteFile> files;
    // Asks for checkCorvanePort. It is set for the two modes that list the Server file, since that
    // check reads the port from this file.
    bool portCheck;
    const char* icon;
};

// By the index of the mode's item in AmbrelModeComboBox.
const std::array<SuiteMode, 5>& suiteModes() {
    // The position in this array is the contract: suiteStartCommand looks the mode up by the combo
    // box index, kByMode in slot_ambrel_update_greybullets follows the same order, and
    // checkConfigFile and the two show methods name modes by these numbers. Moving, adding or
    // removing an entry means changing all of them together with the items of the form.
    static const std::array<SuiteMode, 5> modes{{
        {Monitor::Command_StartLocalFull,
         {SuiteFile::Dashboard, SuiteFile::Database, SuiteFile::Server},
         true,
         ":/ambrel_icons/blue_eye.png"},
        {Monitor::Command_StartCaptureMachine, {SuiteFile::Server}, true, ":/images/cv_blue.png"},
        {Monitor::Command_StartDashboard, {SuiteFile::Dashboard}, false, ":/images/dashb_blue.png"},
        {Monitor::Command_StartDatabase, {SuiteFile::Database}, false, ":/images/ddbb_blue.png"},
        {Monitor::Command_StartDatabaseDashboard,
         {SuiteFile::Dashboard, SuiteFile::Database},
         false,
         ":/images/open_browser.png"},
    }};
    return modes;
}

// The database's file goes unexpanded: the checks and the editor expand it.
QString pathOf(SuiteFile file) {
    // The default branch serves the Server file and also gives the function a return value on all
    // paths. A new SuiteFile without a case of its own would silently get the server's path.
    switch (file) {
        case SuiteFile::Dashboard:
            return dashboardConfigFile();
        case SuiteFile::Database:
            return databaseConfigProfilePath();
        default:
            return ambrelServerConfigPath();
    }
}

// The item flags of a combo box's standard item model: selectable and
// enabled, or nothing.
constexpr int kItemFlagsRole = Qt::UserRole - 1;
// QStandardItem keeps its flags as an int under this role, so writing this value through setData
// makes the item selectable and clickable again.
constexpr int kItemEnabled = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
// With no flag set the item is greyed and can't be picked. An item that is already the current one
// stays current, so a start must still run its own checks.
constexpr int kItemDisabled = 0;

// The address and port stand in for values that the dashboard's file leaves out or blank. Both the
// port check and the browser button use them, so the port tested is the port opened.
const QString kDefaultDashboardAddress = QStringLiteral("localhost");
const QString kDefaultDashboardPort = QStringLiteral("3000");
const QString kConfigFileErrorTitle = QStringLiteral("Config File Error");
const QString kPortReadTitle = QStringLiteral("Error reading config file");
const QString kPortErrorText =
    QStringLiteral("Error getting port from the Ambrel Capture Machine config file: %1");

// What a user of this system can do about a missing Redis.
const QString kRedisInstallerText =
    QStringLiteral("Redis is not installed: %1 was not found. Install it with \"sudo apt-get install redis-server\", "
                   "or set AMBREL_REDIS_SERVER to its redis-server program.");
const QString kRedisRunningText = QStringLiteral(
    "Redis is not running. Start it with \"sudo systemctl start redis-server\" (or run redis-server) and try "
    "again.");
const QString kWiresharkText = QStringLiteral(
    "Wireshark (with tshark) is not installed, please download and install from "
    "<a href=\"https://www.wireshark.org/download.html\">here</a>. Without wireshark, filtering on downloaded "
    "pcap files will not work.");

// Whether a server of the suite could listen at the port now.
bool isPortFree(int port) {
    // The probe really binds the port and lets it go when the local server is destroyed at the
    // return, so the port is free again for the suite. Port 0 would succeed at any time, because
    // the system then picks a free port; both callers sort out 0 before they ask. The cast keeps
    // the low 16 bits, so 68536 would test port 3000.
    QTcpServer server;
    return server.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port));
}

// The port appears twice in the text, and one arg call with both values fills the two places of %2
// in a single pass. A percent sign in the server's name is therefore not taken for a further place
// marker.
QString portBusyText(const QString& server, int port) {
    return QStringLiteral("Unable to start the %1 at port [%2] because the port is already busy. This means that "
                          "there is already an application that uses port [%2]. Try with another one")
        .arg(server, QString::number(port));
}

// Appended to the busy text for the dashboard, to tell the user where its port is changed.
const QString kDashboardPortPlace =
    QStringLiteral(": set http_port in the Dashboard Settings of this page (their Edit button).");

// A value of the dashboard's file; missing or blank, the dashboard's own
// default.
QString valueOrDefault(const std::optional<QString>& value, const QString& fallback) {
    // Blankness is judged on a trimmed copy, but a value that counts is returned as it was
    // written, with any spaces around it. A caller that needs a number trims it itself, as
    // checkDashboardPort does.
    return value && !value->trimmed().isEmpty() ? *value : fallback;
}

// True for the modes at 0, 2 and 4, the ones whose file list holds the dashboard's file. A new
// mode that lists this file gets the dashboard's port check without further change.
bool startsDashboard(const SuiteMode& mode) {
    return std::find(mode.files.begin(), mode.files.end(), SuiteFile::Dashboard) != mode.files.end();
}

// Stricter than the test in slot_ambrel_directory_changed, which asks only whether the folders
// exist. A field can thus be shown in its normal colour and still be refused at the start for lack
// of write permission.
bool isWritableFolder(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isDir() && info.isWritable();
}

// Looks for the word anywhere in the value, whereas isDashboardHttps compares the whole value. A
// missing protocol counts as not HTTPS.
bool containsHttps(const std::optional<QString>& protocol) {
    return protocol && protocol->contains(QLatin1String("https"), Qt::CaseInsensitive);
}

}  // namespace

// Wires the page's controls and the monitor to their slots. These connections are matched by the
// text of the signatures at run time: a slot renamed in the class still compiles here, and the
// control then does nothing but leave a warning in Qt's output.
void MainWindow::connectSuitePage() {
    connect(ui_->AmbrelEditServer, SIGNAL(clicked()), this, SLOT(slot_edit_ambrel_server_file()));
    connect(ui_->AmbrelEditQL, SIGNAL(clicked()), this, SLOT(slot_edit_ambrel_ql_file()));
    connect(ui_->AmbrelEditES, SIGNAL(clicked()), this, SLOT(slot_edit_ambrel_es_file()));
    connect(ui_->AmbrelStart, SIGNAL(clicked()), this, SLOT(slot_ambrel_startstop()));
    // The enum types are written with the full class name, because the text has to match the
    // signature as the class declares it. The Monitor alias of this file is unknown to that
    // comparison.
    connect(suiteMonitor_.get(),
            SIGNAL(StatusChanged(AmbrelMonitor::ambrelmonitor_target, AmbrelMonitor::ambrelmonitor_status)), this,
            SLOT(slot_ambrelmonitor_changed(AmbrelMonitor::ambrelmonitor_target,
                                            AmbrelMonitor::ambrelmonitor_status)));
    connect(ui_->AmbrelModeComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(slot_ambrel_update_greybullets()));
    connect(ui_->AmbrelBrowse, SIGNAL(clicked()), this, SLOT(slot_ambrel_select_captures_directory()));
    connect(ui_->AmbrelBrowse_2, SIGNAL(clicked()), this, SLOT(slot_ambrel_select_analyzed_captures_directory()));
    connect(ui_->AmbrelAccessWebButton, SIGNAL(clicked()), this, SLOT(slot_access_ambrel_web()));
    connect(ui_->https_ambrel_checkbox, SIGNAL(stateChanged(int)), this,
            SLOT(slot_status_changed_dashboard_https(int)));
}

// Once this has run, a change of either field goes to slot_ambrel_directory_changed, also one made
// by code with setText, and can save the settings. Fields filled before the call don't cause such
// a save.
void MainWindow::connectSuiteFolders() {
    connect(ui_->AmbrelCapturePath, SIGNAL(textChanged(QString)), this, SLOT(slot_ambrel_directory_changed()));
    connect(ui_->AmbrelAnalyzePath, SIGNAL(textChanged(QString)), this, SLOT(slot_ambrel_directory_changed()));
}

// One button both starts and stops, and ambrelRunning decides which. Stopping is only requested
// here: the page returns to idle in showSuiteIdle, once the monitor reports Stopped for itself.
void MainWindow::slot_ambrel_startstop() {
    if (ambrelRunning) {
        // Disabled before the request: with nothing left to stop, the
        // suite's Stopped arrives within it and enables the button again.
        ui_->AmbrelStart->setEnabled(false);
        suiteMonitor_->Command(Monitor::Target_Monitor, Monitor::Command_Stop);
        return;
    }
    // All checks come before the page changes, so a refused start leaves the button, the fields
    // and ambrelRunning as they were. The user has then been told why by the check that failed.
    const std::optional<Monitor::ambrelmonitor_command> command = suiteStartCommand();
    if (!command) {
        return;
    }
    showSuiteRunning(*command);
    // The heap size and the running flag are set before the command goes out. The monitor has the
    // size at hand when it starts the database, and a Stopped that arrives within the call finds
    // the flag already true and clears it. Set afterwards, the flag would stay true for a suite
    // that is no longer running.
    suiteMonitor_->heapSizeGb = heapSizeOf(ui_->elasticHeapSizeComboBox->currentText());
    ambrelRunning = true;
    suiteMonitor_->Command(Monitor::Target_Monitor, *command);
}

// Runs the checks from the general to the particular and returns the command of the chosen mode,
// or nothing at the first check that refuses. It starts nothing itself. The configuration files
// are checked before the ports, because the port checks read their numbers from those files.
std::optional<AmbrelMonitor::ambrelmonitor_command> MainWindow::suiteStartCommand() {
    if (!isWritableFolder(ui_->AmbrelCapturePath->text()) || !isWritableFolder(ui_->AmbrelAnalyzePath->text())) {
        showMessage(QStringLiteral("At least one of the captures path is not valid, please select a valid folder "
                                   "and try again"),
                    QStringLiteral("Incorrect Ambrel Paths"), QMessageBox::Warning);
        // Both folder dialogs open in turn, even if one of the two folders was fine. The start is
        // given up all the same: the user presses Start again, and the new folders go through the
        // same test.
        slot_ambrel_select_captures_directory();
        slot_ambrel_select_analyzed_captures_directory();
        return std::nullopt;
    }
    if (!QFileInfo::exists(redisServerProgram())) {
        showMessage(kRedisInstallerText.arg(redisServerProgram()), QStringLiteral("Redis is not installed"),
                    QMessageBox::Critical);
        return std::nullopt;
    }
    // Redis is required whatever the mode. It is not started from here; the text tells the user
    // how to do it.
    if (!isRedisServerRunning()) {
        showMessage(kRedisRunningText, QStringLiteral("Redis is not running"), QMessageBox::Critical);
        return std::nullopt;
    }
    // A missing tshark only brings a warning and the start goes on, unlike the checks around it,
    // since what is lost is the filtering of downloaded captures.
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty()) {
        showMessage(kWiresharkText, QStringLiteral("Wireshark is not installed"), QMessageBox::Warning);
    }
    const int index = ui_->AmbrelModeComboBox->currentIndex();
    // The index is -1 when no item is chosen. This is the one refusal without a message, and it
    // keeps the array access below within its bounds.
    if (index < 0 || index >= static_cast<int>(suiteModes().size())) {
        return std::nullopt;
    }
    const SuiteMode& mode = suiteModes()[static_cast<size_t>(index)];
    // The first unusable file ends the loop, so the user gets one message for each attempt.
    // slot_ambrel_check_configfiles goes through all three files instead.
    for (SuiteFile file : mode.files) {
        if (!checkConfigFile(pathOf(file))) {
            return std::nullopt;
        }
    }
    if (mode.portCheck && !checkCorvanePort()) {
        return std::nullopt;
    }
    if (startsDashboard(mode) && !checkDashboardPort()) {
        return std::nullopt;
    }
    return mode.command;
}

// Works on the item model, because a combo box has no call of its own to grey a single item. With
// a model of another class the cast gives null and the items stay as they are. The numbers are the
// mode indexes of suiteModes.
void MainWindow::setModeItemsEnabled(std::initializer_list<int> items, bool enabled) {
    auto* model = qobject_cast<QStandardItemModel*>(ui_->AmbrelModeComboBox->model());
    if (model == nullptr) {
        return;
    }
    for (int item : items) {
        model->setData(model->index(item, 0), enabled ? kItemEnabled : kItemDisabled, kItemFlagsRole);
    }
}

// Turns the button into Stop and locks whatever must not change under a running suite: modes,
// editors, folders, heap size and the HTTPS box, along with some controls of other pages.
// showSuiteIdle undoes it, so a widget added to the list here needs its place there too.
void MainWindow::showSuiteRunning(AmbrelMonitor::ambrelmonitor_command command) {
    ui_->AmbrelStart->setText(QStringLiteral("Stop"));
    ui_->AmbrelStart->setIcon(squareIcon(QStringLiteral(":/ambrel_icons/red_eye.png")));
    ui_->AmbrelStart->setEnabled(true);
    setModeItemsEnabled({0, 1, 2, 3, 4}, false);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui_->AmbrelEditES, ui_->AmbrelEditQL, ui_->AmbrelEditServer, ui_->AmbrelBrowse, ui_->AmbrelBrowse_2,
             ui_->AmbrelCapturePath, ui_->AmbrelAnalyzePath, ui_->elasticHeapSizeComboBox,
             ui_->FirmwareSelectionBT, ui_->pushButton_2, ui_->features_flash_btn}) {
        widget->setEnabled(false);
    }
    ui_->features_flash_btn->hide();
    // For these two commands the HTTPS box is brought in line with the dashboard's file before it
    // is locked. Unticking a ticked box runs slot_status_changed_dashboard_https; with the
    // protocol at http that slot finds nothing to change and leaves the file alone.
    if ((command == Monitor::Command_StartDatabaseDashboard || command == Monitor::Command_StartDashboard) &&
        !isDashboardHttps()) {
        ui_->https_ambrel_checkbox->setChecked(false);
    }
    ui_->https_ambrel_checkbox->setEnabled(false);
}

// The counterpart of showSuiteRunning, reached when the monitor reports Stopped. It also gives the
// button back after a stop request had disabled it.
void MainWindow::showSuiteIdle() {
    ambrelRunning = false;
    ui_->AmbrelStart->setText(QStringLiteral("Start"));
    ui_->AmbrelStart->setIcon(squareIcon(QStringLiteral(":/ambrel_icons/blue_eye.png")));
    ui_->AmbrelStart->setEnabled(true);
    // This enables all five modes, including any that checkConfigFile had greyed for an unusable
    // file. The next start checks the files of its mode again and greys them anew if needed.
    setModeItemsEnabled({0, 1, 2, 3, 4}, true);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui_->AmbrelEditES, ui_->AmbrelEditQL, ui_->AmbrelEditServer, ui_->AmbrelBrowse, ui_->AmbrelBrowse_2,
             ui_->AmbrelCapturePath, ui_->AmbrelAnalyzePath, ui_->https_ambrel_checkbox,
             ui_->elasticHeapSizeComboBox, ui_->FirmwareSelectionBT, ui_->pushButton_2, ui_->features_flash_btn}) {
        widget->setEnabled(true);
    }
    ui_->features_flash_btn->show();
}

// Receives the status of each part of the suite. The three servers only change their bullet, and
// the dashboard also its web button; the state of the whole page hangs on the monitor's own status
// alone.
void MainWindow::slot_ambrelmonitor_changed(AmbrelMonitor::ambrelmonitor_target target,
                                            AmbrelMonitor::ambrelmonitor_status status) {
    MANAGER_LOG(tabLogger_, LogNormal, "ambrelmonitor_target %d changed to %d", static_cast<int>(target),
                static_cast<int>(status));
    qDebug().noquote() << enumValueToKey(Monitor::staticMetaObject, "ambrelmonitor_target", target) +
                              QStringLiteral(" state changed to ") +
                              enumValueToKey(Monitor::staticMetaObject, "ambrelmonitor_status", status);
    switch (target) {
        case Monitor::Target_Corvane:
            ui_->AmbrelBulletServer->setPixmap(Monitor::statusPixmap(target, status));
            return;
        case Monitor::Target_Database:
            ui_->AmbrelBulletES->setPixmap(Monitor::statusPixmap(target, status));
            return;
        case Monitor::Target_Dashboard:
            ui_->AmbrelBulletQL->setPixmap(Monitor::statusPixmap(target, status));
            // Within this range of statuses the web button is enabled for Started and disabled for
            // the others. A status outside the range leaves the button as it was.
            if (status >= Monitor::Status_Stopped && status <= Monitor::Status_Disabled) {
                ui_->AmbrelAccessWebButton->setEnabled(status == Monitor::Status_Started);
            }
            return;
        case Monitor::Target_Monitor:
            // Other statuses of the monitor need nothing here, because showSuiteRunning has
            // already changed the page before the start command was sent.
            if (status == Monitor::Status_Stopped) {
                showSuiteIdle();
            }
            return;
    }
}

// Previews the chosen mode on the bullets: red for a part that the mode starts, blue for one that
// it leaves out. Once the suite runs, slot_ambrelmonitor_changed replaces these pictures with the
// reported statuses.
void MainWindow::slot_ambrel_update_greybullets() {
    enum Colour { Blue, Red };
    struct Bullets {
        Colour server, database, dashboard;
    };
    // One row for each entry of suiteModes, in the same order, with the columns server, database,
    // dashboard. Index 3 starts the database alone, so its row is blue, red, blue.
    static constexpr std::array<Bullets, 5> kByMode{{
        {Red, Red, Red},
        {Red, Blue, Blue},
        {Blue, Blue, Red},
        {Blue, Red, Blue},
        {Blue, Red, Red},
    }};
    const int index = ui_->AmbrelModeComboBox->currentIndex();
    // With no mode chosen the index is -1, and all three bullets turn blue instead of reading
    // outside the table.
    const Bullets bullets =
        index >= 0 && index < static_cast<int>(kByMode.size()) ? kByMode[static_cast<size_t>(index)]
                                                               : Bullets{Blue, Blue, Blue};
    // The two colours live in different folders with different name patterns. Red with "cv" gives
    // :/ambrel_status/cv_status_red.png, and blue with "dashb" gives :/images/dashb_blue.png.
    auto picture = [](Colour colour, const char* name) {
        return QPixmap(colour == Red ? QStringLiteral(":/ambrel_status/%1_status_red.png").arg(QLatin1String(name))
                                     : QStringLiteral(":/images/%1_blue.png").arg(QLatin1String(name)));
    };
    ui_->AmbrelBulletServer->setPixmap(picture(bullets.server, "cv"));
    ui_->AmbrelBulletES->setPixmap(picture(bullets.database, "ddbb"));
    ui_->AmbrelBulletQL->setPixmap(picture(bullets.dashboard, "dashb"));
}

// Returns true for an existing, writable, regular file. Otherwise it logs the reason, greys the
// modes that need the file and shows a warning, so callers only have to give up and add no message
// of their own. The path is taken by value because it is expanded in place.
bool MainWindow::checkConfigFile(QString path) {
    path = expandUserProfilePath(path);
    const QFileInfo info(path);
    if (info.exists() && info.isFile() && info.isWritable()) {
        return true;
    }
    const QString absolute = info.absoluteFilePath();
    QString text;
    // An existing path that fails the test above is reported as a matter of permissions, and an
    // absent one as not found.
    if (info.exists()) {
        text = QStringLiteral("Missing Permissions for '%1'. Did skip rebooting after installation or changed this "
                              "file?")
                   .arg(absolute);
        MANAGER_LOG(tabLogger_, LogError,
                    "Missing Permissions for '%s. Did skip rebooting after installation or changed this file?",
                    qUtf8Printable(absolute));
        qDebug().noquote() << "Missing permissions for: " + path;
    } else {
        text = QStringLiteral("Ambrel Mode issues: Cannot find config file '%1'").arg(absolute);
        MANAGER_LOG(tabLogger_, LogError, "Ambrel Mode issues: Cannot find config file '%s", qUtf8Printable(absolute));
        qDebug().noquote() << "File does not exist" << path;
    }
    // The numbers are the modes whose list in suiteModes names the file: 0, 2 and 4 for the
    // dashboard, 0, 3 and 4 for the database, 0 and 1 for the server. The database's path is
    // expanded before the comparison, because the path at hand has been expanded already. A path
    // that matches none of the three still gets its message but greys nothing.
    if (path == pathOf(SuiteFile::Dashboard)) {
        setModeItemsEnabled({0, 2, 4}, false);
    } else if (path == expandUserProfilePath(pathOf(SuiteFile::Database))) {
        setModeItemsEnabled({0, 3, 4}, false);
    } else if (path == pathOf(SuiteFile::Server)) {
        setModeItemsEnabled({0, 1}, false);
    }
    showMessage(text, QString(), QMessageBox::Warning);
    return false;
}

// Returns 0 when all three files are usable and 1 otherwise, the other way round from the bool of
// checkConfigFile.
int MainWindow::slot_ambrel_check_configfiles() {
    bool passed = true;
    for (SuiteFile file : {SuiteFile::Dashboard, SuiteFile::Database, SuiteFile::Server}) {
        // The check stands left of the && so that it runs even after an earlier failure. With the
        // operands swapped, the first bad file would keep the others from being reported and their
        // modes from being greyed.
        passed = checkConfigFile(pathOf(file)) && passed;
    }
    return passed ? 0 : 1;
}

bool MainWindow::checkCorvanePort() {
    const QString path = ambrelServerConfigPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("Unable to read the Ambrel Capture Machine config file at: %1").arg(path),
                    kPortReadTitle, QMessageBox::Critical);
    }
    file.close();
    const ServerPortReading reading = readServerPort(path);
    if (!reading.error.isEmpty()) {
        showMessage(kPortErrorText.arg(reading.error), kPortReadTitle, QMessageBox::Critical);
    }
    // Port 0 stands for a reading that found no usable port. It must not get as far as isPortFree,
    // where listening at 0 would succeed and let the start go on.
    if (reading.port == 0) {
        showMessage(kPortErrorText.arg(QStringLiteral("Unknown error")), kPortReadTitle, QMessageBox::Critical);
        return false;
    }
    if (isPortFree(reading.port)) {
        return true;
    }
    showMessage(portBusyText(QStringLiteral("Ambrel Capture Machine Server"), reading.port),
                QStringLiteral("Ambrel Server port already busy"), QMessageBox::Critical);
    return false;
}

// The dashboard stops at once on a port already taken, its bullet red with
// no word why: the user is told before the start instead. A port the file
// does not give as a number is left to the dashboard to report.
bool MainWindow::checkDashboardPort() {
    // A missing or blank port becomes 3000, and the text " 8080 " gives 8080 after the trim. Text
    // that is no number makes toInt return 0, which the range test below lets pass. That test
    // stands before isPortFree, so the probe gets a number from 1 to 65535.
    const int port =
        valueOrDefault(readDashboardServerSection(pathOf(SuiteFile::Dashboard)).port, kDefaultDashboardPort)
            .trimmed()
            .toInt();
    if (port <= 0 || port > 65535 || isPortFree(port)) {
        return true;
    }
    showMessage(portBusyText(QStringLiteral("Ambrel Dashboard"), port) + kDashboardPortPlace,
                QStringLiteral("Dashboard port already busy"), QMessageBox::Critical);
    return false;
}

// Reads the file anew at each call, so an edit made in between counts. An unusable file or a
// missing protocol gives false, and the first of these also shows the warning of checkConfigFile.
// The whole value must be https, in upper or lower case.
bool MainWindow::isDashboardHttps() {
    if (!checkConfigFile(pathOf(SuiteFile::Dashboard))) {
        return false;
    }
    const std::optional<QString> protocol = readDashboardServerSection(pathOf(SuiteFile::Dashboard)).protocol;
    if (!protocol) {
        return false;
    }
    qDebug().noquote() << "Dashboard Protocol: " + *protocol;
    MANAGER_LOG(tabLogger_, LogNormal, "Dashboard Protocol: %s", qUtf8Printable(*protocol));
    return protocol->compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Judges by the names of the running processes and doesn't connect to Redis. Finding the word
// within the name also accepts one with something before or after it.
bool MainWindow::isRedisServerRunning() {
    const QStringList names = runningProcessNames();
    return std::any_of(names.begin(), names.end(),
                       [](const QString& name) { return name.toUpper().contains(QLatin1String("REDIS-SERVER")); });
}

void MainWindow::slot_access_ambrel_web() {
    const DashboardServerSection section = readDashboardServerSection(pathOf(SuiteFile::Dashboard));
    const QString address = valueOrDefault(section.address, kDefaultDashboardAddress);
    const QString port = valueOrDefault(section.port, kDefaultDashboardPort);
    const QString scheme = isDashboardHttps() ? QStringLiteral("https") : QStringLiteral("http");
    const QString url = scheme + QStringLiteral("://") + address + QLatin1Char(':') + port;
    qDebug().noquote() << "Trying to open url at: " + url;
    MANAGER_LOG(tabLogger_, LogNormal, "Trying to open url at: %s", qUtf8Printable(url));
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode))) {
        MANAGER_LOG(tabLogger_, LogError, "No web browser could be opened at: %s", qUtf8Printable(url));
        // The address in a paragraph of its own that never breaks: a line
        // break may otherwise fall after its scheme.
        showSelectableMessage(QStringLiteral("No web browser could be opened. The dashboard is at"
                                             "<p style=\"white-space: nowrap\">%1</p>")
                                  .arg(url.toHtmlEscaped()),
                              QStringLiteral("No web browser"), QMessageBox::Warning);
    }
}

// Carries the state of the box into the protocol field of the dashboard's file. The conditions are
// checked first, then the text is changed in memory and written back, and at the end the file is
// read again so that the box agrees with it.
void MainWindow::slot_status_changed_dashboard_https(int state) {
    const QString path = pathOf(SuiteFile::Dashboard);
    if (!checkConfigFile(path)) {
        return;
    }
    const DashboardServerSection section = readDashboardServerSection(path);
    const bool turningOn = state == Qt::Checked;
    const bool https = containsHttps(section.protocol);
    // This holds for https as well, since that value contains http. What it really tells is that
    // the protocol field is present with one of the two values.
    const bool http = section.protocol && section.protocol->contains(QLatin1String("http"), Qt::CaseInsensitive);
    const bool certificates = section.certificateFile && section.certificateKey;
    // Unchecking runs this slot again for the unchecked state.
    if (!http || (turningOn && !certificates)) {
        const char* logged = "Https fields (protocol, cert_file, cert_key) were commented or removed by user "
                             "(configuration)";
        qDebug().noquote() << logged;
        MANAGER_LOG(tabLogger_, LogError, "%s", logged);
        showMessage(QStringLiteral("Please make sure the fields (protocol, cert_file, cert_key) from the Dashboard "
                                   "configuration file are available or uncommented first"),
                    QString(), QMessageBox::Warning);
        ui_->https_ambrel_checkbox->setChecked(false);
        return;
    }
    // Only a dashboard about to serve HTTPS needs its certificate; turning
    // it off must work without one.
    if (turningOn && !(QFileInfo::exists(*section.certificateFile) && QFileInfo::exists(*section.certificateKey))) {
        qDebug().noquote() << "Https certificates unavailable";
        MANAGER_LOG(tabLogger_, LogError, "Https certificates u    navailable");
        showMessage(QStringLiteral("Please make sure the cetificates and key files for HTTPS are available"),
                    QString(), QMessageBox::Warning);
        ui_->https_ambrel_checkbox->setChecked(false);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        showMessage(QStringLiteral("Failed to set up ssl configuration: '%1' : %2").arg(path, file.errorString()),
                    kConfigFileErrorTitle, QMessageBox::Critical);
        // The file is unchanged, so the box goes back to the state it had before the click.
        setCheckedSilently(ui_->https_ambrel_checkbox, !turningOn);
        return;
    }
    const QByteArray text = file.readAll();
    if (text.isEmpty()) {
        showMessage(QStringLiteral("Failed to set up ssl configuration"), kConfigFileErrorTitle,
                    QMessageBox::Critical);
    }
    QByteArray changed = text;
    if (turningOn && !https) {
        qDebug().noquote() << "Enabling HTTPS...";
        MANAGER_LOG(tabLogger_, LogNormal, "Enabling HTTPS...");
        changed = withDashboardProtocol(text, "https");
    } else if (!turningOn && https) {
        qDebug().noquote() << "Disabling HTTPS";
        MANAGER_LOG(tabLogger_, LogNormal, "Disabling HTTPS...");
        changed = withDashboardProtocol(text, "http");
    }
    // The steps run from left to right and stop at the first failure. An unchanged text is not
    // written at all. The seek is needed because readAll left the position at the end, where the
    // new text would be appended. The resize cuts off the rest of a longer old text: going from
    // https to http shortens the file by one byte, and the old last byte would otherwise remain.
    const bool written = changed != text && file.seek(0) && file.write(changed) == changed.size() &&
                         file.resize(changed.size());
    // Closing flushes the written text, so the reading below sees the new file and not the old
    // one.
    file.close();
    // The box shows what the file says when the protocol stayed as it was.
    const std::optional<QString> protocol = readDashboardServerSection(path).protocol;
    if (protocol == section.protocol) {
        setCheckedSilently(ui_->https_ambrel_checkbox, containsHttps(protocol));
    }
    // The settings are saved only after the file was written completely; a change that failed or
    // was not needed leaves them alone.
    if (written) {
        saveCaptureSettings();
    }
}

// Runs at each change of either field, so also while a path is being typed. Both fields share one
// colour: a single missing folder turns both red. The settings are saved only while both folders
// exist, which keeps half-typed paths out of them.
void MainWindow::slot_ambrel_directory_changed() {
    const bool existing =
        QFileInfo(ui_->AmbrelCapturePath->text()).isDir() && QFileInfo(ui_->AmbrelAnalyzePath->text()).isDir();
    const QString style = existing ? QStringLiteral("QLineEdit { }") : QStringLiteral("QLineEdit { color: red; }");
    ui_->AmbrelCapturePath->setStyleSheet(style);
    ui_->AmbrelAnalyzePath->setStyleSheet(style);
    if (existing) {
        saveCaptureSettings();
    }
}

void MainWindow::chooseSuiteFolder(QLineEdit* field, const QString& caption) {
    // The dialog opens at the field's folder if that exists, and otherwise in the user's home.
    const QString start = QFileInfo(field->text()).isDir() ? field->text() : QDir::homePath();
    const QString answer = Prompts::current().existingFolder(this, caption, start);
    // A cancelled dialog leaves the field, and so the saved setting, as it
    // was: its start folder is only where the user began to look.
    if (answer.isEmpty() || !QFileInfo(answer).isDir()) {
        return;
    }
    if (!QFileInfo(answer).isWritable()) {
        showMessage(QStringLiteral("You must have write permission to the output directory"), QString(),
                    QMessageBox::Warning);
        return;
    }
    // A changed text makes the field emit textChanged, and through it
    // slot_ambrel_directory_changed sets the colour and saves the settings. This is why nothing is
    // saved here.
    field->setText(answer);
}

void MainWindow::slot_ambrel_select_captures_directory() {
    chooseSuiteFolder(ui_->AmbrelCapturePath, tr("Capture Directory"));
}

void MainWindow::slot_ambrel_select_analyzed_captures_directory() {
    chooseSuiteFolder(ui_->AmbrelAnalyzePath, tr("Analyze Captures Directory"));
}

bool MainWindow::editConfigFile(const QString& path) {
    // The editor lives on the stack and is gone when the method returns. Having the window as
    // parent does no harm to that, because a child that is destroyed first removes itself from its
    // parent.
    ConfigFileEditor editor(path, this);
    Prompts::current().exec(editor);
    return true;
}

void MainWindow::slot_edit_ambrel_server_file() { editConfigFile(pathOf(SuiteFile::Server)); }

void MainWindow::slot_edit_ambrel_ql_file() { editConfigFile(pathOf(SuiteFile::Dashboard)); }

void MainWindow::slot_edit_ambrel_es_file() { editConfigFile(pathOf(SuiteFile::Database)); }

// Fills the choices from the machine's memory. The text of the chosen item is what counts later:
// slot_ambrel_startstop turns it back into a number with heapSizeOf.
void MainWindow::fillHeapSizeCombo() {
    QComboBox* combo = ui_->elasticHeapSizeComboBox;
    // An editable combo box is the way to centred text, since only such a box has a line edit to
    // align; before this call lineEdit() returns null. Read-only then keeps the user to the listed
    // sizes.
    combo->setEditable(true);
    combo->lineEdit()->setReadOnly(true);
    combo->lineEdit()->setAlignment(Qt::AlignCenter);
    const HeapSizeChoices choices = heapSizeChoices(totalPhysicalMemory());
    combo->addItems(choices.items);
    combo->setCurrentIndex(choices.current);
    for (int index = 0; index < combo->count(); ++index) {
        // The line edit's alignment covers only the closed box. The entries of the opened list
        // take theirs from this role.
        combo->setItemData(index, static_cast<int>(Qt::AlignCenter), Qt::TextAlignmentRole);
    }
}

// Gives the mode items their pictures from suiteModes, each with a second form in the colour of
// highlighted text. That colour is read from the palette once, when this runs.
void MainWindow::initSuiteIcons() {
    QComboBox* modes = ui_->AmbrelModeComboBox;
    const QColor highlightedText = modes->palette().color(QPalette::HighlightedText);
    for (size_t index = 0; index < suiteModes().size(); ++index) {
        // The eye of the whole suite's item is drawn small in a tall picture.
        const QString icon = QString::fromLatin1(suiteModes()[index].icon);
        modes->setItemIcon(static_cast<int>(index),
                           withHighlightedForm(index == 0 ? squareIcon(icon) : QIcon(icon), highlightedText,
                                               modes->iconSize()));
    }
    drawToolBoxIconsAlike(ui_->settingsToolBox);
}
