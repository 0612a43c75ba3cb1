// The log panel: which lines the view shows, what the file and standard
// output get, the view's line limit, and clearing and exporting the view.

#include "core/manager_clock.h"
#include "form_host.h"
#include "log/tablogger.h"
#include "log_file.h"
#include "manager_rig.h"
#include "temp_folder.h"
#include "ui/resources.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

using manager_testing::ScriptedPrompts;

namespace {

// 3 March 2019, 14:05:09 local time.
std::time_t marchThird() {
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March. The fields are local time, so the
    // log line reads the same whatever the time zone.
    std::tm local{};
    local.tm_year = 2019 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 3;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving time applies.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The same moment as marchThird, as the log writes it; the two must change together.
constexpr const char* kTime = "03/Mar/2019 14:05:09";

// Each test gets a fresh form and panel, a log file in the temporary folder, and a clock fixed to
// one moment so that whole lines can be compared. The level is normal, which keeps debug lines out
// of the file and standard output but not out of the view.
class TabLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadManagerResources();
        ManagerClock::set(marchThird);
        ui.setupUi(&window);
        logger = manager_testing::makeLogPanel(&window, ui);
        logPath = QDir::temp().filePath("panel.log").toStdString();
        logger->setFile(openLogFile(logPath));
        logger->setLevel(LogNormal);
    }
    // The clock is set for the whole process, so the fixed time is taken out again before the next
    // test.
    void TearDown() override { ManagerClock::set({}); }

    // The view once the event loop has turned: the panel shows lines then.
    QStringList shownLines() const {
        QCoreApplication::processEvents();
        QString text = ui.log_ambrel_txt->toPlainText();
        // Splitting an empty text would give one empty line, so an empty view is turned into an
        // empty list.
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    // Members are destroyed in reverse order, so the logger goes before the form and window it
    // works with.
    manager_testing::FormHost window;
    Ui_MainWindow ui;
    std::unique_ptr<TabLogger> logger;
    std::string logPath;
};

TEST_F(TabLoggerTest, ManagerLineInViewFileAndStandardOutput) {
    ::testing::internal::CaptureStdout();
    logger->log(LogNormal, "C:\\Ambrel\\src\\mainwindow", 10, "Start capture triggered");
    logger->log(LogDebug, "C:\\Ambrel\\src\\mainwindow", 11, "detail %d", 6);
    std::string printed = ::testing::internal::GetCapturedStdout();

    // The file and standard output get no [Manager] marker, and the source path is cut to its last
    // part. The debug line is missing here although the view shows it.
    const std::string toFile = std::string(kTime) + " [mainwindow:10] Start capture triggered\n";
    EXPECT_EQ(shownLines(), (QStringList{QString(kTime) + " [mainwindow:10] [Manager] Start capture triggered",
                                         QString(kTime) + " [mainwindow:11] [Manager] detail 6"}));
    EXPECT_EQ(printed, toFile);
    EXPECT_EQ(readWholeFile(logPath), toFile);
}

TEST_F(TabLoggerTest, LineBuilderPrefixesLevelsAndDropsTrailingLineFeeds) {
    struct LineCase {
        uint32_t level;
        const char* message;
        std::string expected;
    };
    // Errors and warnings get a prefix, normal and debug lines none. An empty message still leaves
    // the space after the bracket.
    const LineCase cases[] = {
        {LogError, "disk full", " [tablogger:7] ERROR: disk full"},
        {LogWarning, "slow", " [tablogger:7] WARNING: slow"},
        {LogNormal, "three feeds\n\n\n", " [tablogger:7] three feeds"},
        {LogDebug, "", " [tablogger:7] "},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(TabLogger::formatLine(c.level, "/src/log/tablogger", 7, "%s", c.message).toStdString(),
                  kTime + c.expected)
            << c.message;
    }
}

TEST_F(TabLoggerTest, SourceAndLevelChoicesFilterNewLines) {
    struct FilterCase {
        const char* name;
        const char* levelText;
        QCheckBox* Ui_MainWindow::*unchecked;  // null: every source checked
        const char* line;
        const char* shown;  // null: dropped
    };
    // A line without a source marker counts as the manager's and gets the marker after its first
    // bracket, or in front if it has none. The levels go by the words ERROR and WARNING in the
    // text, so a line with ERROR anywhere passes. A line with two markers is judged by the capture
    // machine box: it is dropped though the database box is checked.
    const FilterCase cases[] = {
        {"manager line marked", "NORMAL", nullptr, "t [a:1] hello", "t [a:1] [Manager] hello"},
        {"no bracket: marker first", "NORMAL", nullptr, "plain", " [Manager]plain"},
        {"database line kept as is", "NORMAL", nullptr, "t [a:1] [Database] up", "t [a:1] [Database] up"},
        {"database unchecked", "NORMAL", &Ui_MainWindow::log_source_dbdd_checkbox, "t [Database] up", nullptr},
        {"database box leaves others", "NORMAL", &Ui_MainWindow::log_source_dbdd_checkbox, "t [Dashboard] x",
         "t [Dashboard] x"},
        {"capture machine first", "NORMAL", &Ui_MainWindow::log_source_capmach_checkbox,
         "t [Capture Machine] [Database] x", nullptr},
        {"manager unchecked", "NORMAL", &Ui_MainWindow::log_source_manager_checkbox, "t [a:1] hello", nullptr},
        {"warning passes WARNING", "WARNING", nullptr, "t [a:1] WARNING: w", "t [a:1] [Manager] WARNING: w"},
        {"error passes WARNING", "WARNING", nullptr, "t [a:1] ERROR: e", "t [a:1] [Manager] ERROR: e"},
        {"normal stopped by WARNING", "WARNING", nullptr, "t [a:1] fine", nullptr},
        {"warning stopped by ERROR", "ERROR", nullptr, "t [a:1] WARNING: w", nullptr},
        {"the word anywhere passes ERROR", "ERROR", nullptr, "t [a:1] no ERROR here",
         "t [a:1] [Manager] no ERROR here"},
        {"case matters", "ERROR", nullptr, "t [a:1] error", nullptr},
        {"markup stays text", "NORMAL", nullptr, "t [a:1] <b>bold</b> &amp;", "t [a:1] [Manager] <b>bold</b> &amp;"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.log_ambrel_txt->clear();
        // The cases share one form, so each starts from all sources checked; a box left unchecked
        // by the case before would drop its lines.
        for (QCheckBox* box : {ui.log_source_manager_checkbox, ui.log_source_dashb_checkbox,
                               ui.log_source_dbdd_checkbox, ui.log_source_capmach_checkbox}) {
            box->setChecked(true);
        }
        if (c.unchecked != nullptr) {
            (ui.*c.unchecked)->setChecked(false);
        }
        ui.log_level_selection_combobox->setCurrentText(c.levelText);
        logger->appendLine(c.line);
        EXPECT_EQ(shownLines(), c.shown ? QStringList{c.shown} : QStringList());
    }
}

TEST_F(TabLoggerTest, ViewKeepsTheLastTenThousandLines) {
    struct LimitCase {
        const char* name;
        std::vector<int> linesPerTurn;
    };
    // With a limit of 10000, the second case logs 12000 lines and keeps 2001 to 12000; the third
    // keeps 15001 to 25000; the last logs 10010 and keeps 11 to 10010, so none of the ten lines
    // first shown survive.
    const LimitCase cases[] = {
        {"one line too many in one turn", {TabLogger::kMaximumBlockCount + 1}},
        {"over the limit across two turns", {6000, 6000}},
        {"a flood of two and a half views in one turn", {25000}},
        {"a full view replacing every shown line", {10, TabLogger::kMaximumBlockCount}},
    };
    QTextDocument* document = ui.log_ambrel_txt->document();
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clicking clear also drops lines still waiting, so the count can start again at 1.
        ui.clearLog_button->click();
        int total = 0;
        for (int lines : c.linesPerTurn) {
            for (int i = 0; i < lines; ++i) {
                logger->appendLine("line " + QByteArray::number(++total));
            }
            QCoreApplication::processEvents();
        }
        // The walk below needs a full view, since the first kept number is worked out from the
        // limit.
        ASSERT_EQ(document->blockCount(), TabLogger::kMaximumBlockCount);
        // Every kept line in order, none lost in between.
        int expected = total - TabLogger::kMaximumBlockCount;
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
            ASSERT_EQ(block.text(), " [Manager]line " + QString::number(++expected));
        }
        EXPECT_EQ(expected, total);
    }
}

TEST_F(TabLoggerTest, LinesOfOneTurnAppearTogetherInOrder) {
    logger->appendLine("one");
    logger->appendLine("t [Database] two");
    logger->appendLine("three");
    // No event loop turn has passed yet, so the lines are still waiting.
    EXPECT_TRUE(ui.log_ambrel_txt->toPlainText().isEmpty());
    EXPECT_EQ(shownLines(), (QStringList{" [Manager]one", "t [Database] two", " [Manager]three"}));
    EXPECT_EQ(ui.log_ambrel_txt->document()->blockCount(), 3);

    // A clear in the middle of a turn also drops what waits for the view.
    logger->appendLine("four");
    ui.clearLog_button->click();
    logger->appendLine("five");
    EXPECT_EQ(shownLines(), QStringList{" [Manager]five"});
}

TEST_F(TabLoggerTest, ReaderKeepsTheirPlaceWhileOldLinesDrop) {
    // Line positions on screen need a laid-out, visible page, so the window gets a size and the
    // log tab is brought to the front.
    window.resize(800, 600);
    window.show();
    ui.tabWidget->setCurrentWidget(ui.tab_log_ambrel);
    QPlainTextEdit* view = ui.log_ambrel_txt;
    int total = 0;
    auto logTurn = [&](int lines) {
        for (int i = 0; i < lines; ++i) {
            logger->appendLine("line " + QByteArray::number(++total));
        }
        QCoreApplication::processEvents();
    };
    // Probes four pixels inside the viewport, so that the first or last line in sight is hit
    // rather than the edge.
    auto lineAt = [&](int y) { return view->cursorForPosition(QPoint(4, y)).block().text().toStdString(); };
    auto topLine = [&] { return lineAt(4); };
    auto bottomLine = [&] { return lineAt(view->viewport()->height() - 4); };

    logTurn(TabLogger::kMaximumBlockCount);
    EXPECT_EQ(bottomLine(), " [Manager]line 10000");
    // At the bottom the view follows the new lines.
    logTurn(300);
    EXPECT_EQ(bottomLine(), " [Manager]line 10300");

    // The scroll bar of a QPlainTextEdit counts lines, not pixels. The 301 lines logged next push
    // as many out at the top, so keeping the same text in place means the scroll value must fall
    // by 301.
    view->verticalScrollBar()->setValue(5000);
    QCoreApplication::processEvents();
    const std::string reading = topLine();
    logTurn(300);
    logTurn(1);
    EXPECT_EQ(topLine(), reading);
}

TEST_F(TabLoggerTest, WithoutFileLinesStillReachViewAndStandardOutput) {
    logger->setFile(nullptr);
    ::testing::internal::CaptureStdout();
    logger->log(LogNormal, "main", 1, "%s and %s", "one", "two");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(kTime) + " [main:1] one and two\n");
    EXPECT_EQ(shownLines().size(), 1);
}

TEST_F(TabLoggerTest, ClearEmptiesTheViewOnly) {
    ::testing::internal::CaptureStdout();
    logger->log(LogNormal, "main", 1, "kept in the file");
    ::testing::internal::GetCapturedStdout();
    ui.clearLog_button->click();
    EXPECT_TRUE(shownLines().isEmpty());
    EXPECT_NE(readWholeFile(logPath).find("kept in the file"), std::string::npos);
}

TEST_F(TabLoggerTest, ExportWritesTheViewOrSaysWhyNot) {
    logger->appendLine("first");
    logger->appendLine("second");
    const QString target = QDir::temp().filePath("export.log");
    struct ExportCase {
        const char* name;
        QString answer;
        bool written;
        bool refused;
    };
    // An empty path stands for a cancelled dialog: nothing is written and no message follows. The
    // missing folder makes the save fail, which has to be told in a second prompt.
    const ExportCase cases[] = {
        {"cancelled", QString(), false, false},
        {"written", target, true, false},
        {"folder missing", QDir::temp().filePath("missing/export.log"), false, true},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the case before would distort the existence check below.
        QFile::remove(target);
        ScriptedPrompts prompts;
        prompts.paths.push_back(c.answer);
        ui.exportLog_button->click();
        ASSERT_GE(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "save");
        EXPECT_EQ(prompts.asked[0].title, "Save Log");
        EXPECT_EQ(prompts.asked[0].text, "Log Files (*.log)");
        EXPECT_EQ(QFile::exists(target), c.written);
        if (c.written) {
            // The export holds the view's text, markers included, with no line feed after the last
            // line.
            EXPECT_EQ(readWholeFile(target.toStdString()), " [Manager]first\n [Manager]second");
        }
        ASSERT_EQ(prompts.asked.size(), c.refused ? 2u : 1u);
        if (c.refused) {
            EXPECT_EQ(prompts.asked[1].kind, "message");
            EXPECT_EQ(prompts.asked[1].title, "Unable to save file");
            EXPECT_FALSE(prompts.asked[1].text.isEmpty());
        }
        EXPECT_EQ(shownLines().size(), 2);
    }
}

}  // namespace
