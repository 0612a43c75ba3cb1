// The manager's test main: a QApplication on the offscreen platform, the
// program's own start-up steps, a private home, configuration and temporary
// folder for each test, and a failure for every broken connection.

#include "manager_rig.h"

#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Connections by name and signature fail only at run time, with a warning.
void failOnConnectionWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("QObject::connect:")) ||
        message.contains(QLatin1String("connectSlotsByName"))) {
        ADD_FAILURE() << "Qt: " << message.toStdString();
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Each test gets its own HOME, XDG_CONFIG_HOME and TMPDIR (the settings
// store, the log file and every temporary file go there), and a suite root
// whose dashboard serves plain HTTP, so that a window starts without a box.
class PrivateFolders : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        std::string pattern = (base_ / "manager-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        for (const char* name : {"home", "config", "tmp"}) {
            std::filesystem::create_directory(*folder_ / name);
        }
        ::setenv("HOME", (*folder_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*folder_ / "config").c_str(), 1);
        ::setenv("TMPDIR", (*folder_ / "tmp").c_str(), 1);
        const std::filesystem::path dashboard = *folder_ / "suite/dashboard/grafana/conf";
        std::filesystem::create_directories(dashboard);
        std::ofstream(dashboard / "grafana.ini") << "[server]\nprotocol = http\n";
        ::setenv("AMBREL_SUITE_ROOT", (*folder_ / "suite").c_str(), 1);
        // No devices unless a test starts an emulator. The variable exists
        // for the whole test, so an emulator started while a window's library
        // threads read it replaces its value in place: adding a variable can
        // move the whole environment under such a reader.
        ::setenv("NERIVO_CONTROL_DEVICE", (*folder_ / "tmp/absent.sock").c_str(), 1);
        // Qt keeps the settings folder it found first.
        QString config = QString::fromStdString((*folder_ / "config").string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (folder_) {
            std::error_code ignored;
            std::filesystem::remove_all(*folder_, ignored);
            folder_.reset();
        }
    }

private:
    std::filesystem::path base_ = std::filesystem::temp_directory_path();
    std::optional<std::filesystem::path> folder_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto application = manager_testing::makeHeadlessApplication(argc, argv);
    qInstallMessageHandler(failOnConnectionWarnings);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateFolders);
    // A box no test scripted (the window's start-up asks about the suite's
    // files) is answered Ok instead of waiting in a modal loop.
    manager_testing::ScriptedPrompts unscripted;
    return RUN_ALL_TESTS();
}
