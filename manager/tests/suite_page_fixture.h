#pragma once

// The real window without devices over the suite stand-ins, set up so that a
// start passes every check: writable captures folders, Redis installed and
// running, the three configuration files, a free port for the capture
// server and a dashboard in plain HTTP. Boxes are scripted from the end of
// the window's start-up on; each case spoils one thing.

#include "corvane_process.h"
#include "manager_rig.h"
#include "suite/ambrelmonitor.h"
#include "suite/process_names.h"
#include "suite_standins.h"
#include "temp_folder.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QIcon>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStandardItemModel>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace manager_testing {

// One message box as the user sees it. The window's own boxes show the
// suite's picture in place of their kind's icon, so a box recorded without
// an icon matches any kind.
struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    bool operator==(const Box& other) const {
        return title == other.title && text == other.text &&
               (icon == other.icon || icon == QMessageBox::NoIcon || other.icon == QMessageBox::NoIcon);
    }
};

// How many pixels wide the drawn part of an icon is at this size: the suite's
// eye must stay an eye, not a dot, where it is an icon.
inline int drawnWidth(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < left ? 0 : right - left + 1;
}

inline void PrintTo(const Box& box, std::ostream* out) {
    *out << "{\"" << box.title.toStdString() << "\", \"" << box.text.toStdString() << "\", " << box.icon << "}";
}

// Sets a variable of this process and puts its old value back at the end.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Keeps the addresses the page hands to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    UrlRecorder() {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened.append(url.toString()); }
};

// Public, so that the cases of a table can spoil what they need.
class SuitePageTest : public ::testing::Test {
public:
    void SetUp() override {
        writeGoodFiles();
        openWindow();
    }

    void TearDown() override {
        prompts.reset();
        window.reset();
    }

    // Every file a start needs, as a start passes with it.
    void writeGoodFiles() {
        serverPort = corvane::testing::freePort();
        standins.writeServerConfig("server:\n  port: " + std::to_string(serverPort) + "\n");
        writeWholeFile(databaseConfig(),
                       "network.host: 127.0.0.1\nhttp.port: " + std::to_string(standins.databasePort()) + "\n");
        std::filesystem::remove_all(dashboardConfig());
        writeDashboardConfig("[server]\nhttp_addr = 127.0.0.1\nhttp_port = " +
                             std::to_string(standins.dashboardPort()) + "\nprotocol = http\n");
        writeWholeFile(standins.path("redis-server"), "");
        std::filesystem::create_directories(captures());
        std::filesystem::create_directories(analysed());
    }

    // Closes the window, makes `change` (to the process environment: no
    // thread of the window's library runs meanwhile), then opens a new one.
    void reopenWindowAfter(const std::function<void()>& change) {
        prompts.reset();
        window.reset();
        change();
        openWindow();
    }

    // A new window (the old one first goes), with the captures folders in
    // its fields and scripted boxes from here on.
    void openWindow() {
        prompts.reset();
        window.reset();
        window = std::make_unique<MainWindow>();
        ui = window->form();
        ui->AmbrelCapturePath->setText(QString::fromStdString(captures()));
        ui->AmbrelAnalyzePath->setText(QString::fromStdString(analysed()));
        prompts = std::make_unique<ScriptedPrompts>();
    }

    std::string captures() const { return standins.path("captures"); }
    std::string analysed() const { return standins.path("analysed"); }
    std::string dashboardConfig() const { return standins.root() + "/dashboard/grafana/conf/grafana.ini"; }
    std::string databaseConfig() const { return SuiteStandins::databaseConfigFolder() + "/elasticsearch.yml"; }
    // Each write gets a time of its own: the settings reader keeps a file it
    // has read until its size or time changes.
    void writeDashboardConfig(const std::string& text) {
        writeWholeFile(dashboardConfig(), text);
        QFile file(QString::fromStdString(dashboardConfig()));
        if (file.open(QIODevice::ReadWrite)) {
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++dashboardWrites),
                             QFileDevice::FileModificationTime);
        }
    }

    std::vector<Box> boxes() const {
        std::vector<Box> shown;
        for (const ScriptedPrompts::Asked& asked : prompts->asked) {
            if (asked.kind == "message") {
                shown.push_back({asked.title, asked.text, asked.icon});
            }
        }
        return shown;
    }
    QStringList folderDialogs() const {
        QStringList titles;
        for (const ScriptedPrompts::Asked& asked : prompts->asked) {
            if (asked.kind == "folder") {
                titles.append(asked.title);
            }
        }
        return titles;
    }

    // The mode items a user can choose.
    std::vector<int> enabledModes() const {
        auto* model = qobject_cast<QStandardItemModel*>(ui->AmbrelModeComboBox->model());
        std::vector<int> enabled;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row)->isEnabled()) {
                enabled.push_back(row);
            }
        }
        return enabled;
    }

    bool anyChildRunning() const {
        for (auto target : {AmbrelMonitor::Target_Corvane, AmbrelMonitor::Target_Database,
                            AmbrelMonitor::Target_Dashboard}) {
            if (window->suiteMonitor()->processOf(target)->state() != QProcess::NotRunning) {
                return true;
            }
        }
        return false;
    }

    static bool samePicture(const QPixmap& shown, const QPixmap& expected) {
        return !expected.isNull() && shown.toImage() == expected.toImage();
    }
    static bool bulletShows(const QLabel* bullet, AmbrelMonitor::ambrelmonitor_target target,
                            AmbrelMonitor::ambrelmonitor_status status) {
        return samePicture(bullet->pixmap(Qt::ReturnByValue), AmbrelMonitor::statusPixmap(target, status));
    }

    SuiteStandins standins;
    int serverPort = 0;
    int dashboardWrites = 0;
    // Redis runs unless a case says otherwise; realProcesses reads this
    // machine's process table instead.
    QStringList processes{"systemd", "bash", "redis-server"};
    bool realProcesses = false;
    ProcessNamesOverride processNames{[this] { return realProcesses ? systemProcessNames() : processes; }};
    ScopedVariable redis{"AMBREL_REDIS_SERVER", standins.path("redis-server")};
    ScopedVariable noDevices{"NERIVO_CONTROL_DEVICE", QDir::temp().filePath("absent.sock").toStdString()};
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    std::unique_ptr<ScriptedPrompts> prompts;
};

}  // namespace manager_testing
