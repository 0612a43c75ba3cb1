// What the suite's children print reaches the Logs page as whole lines,
// each tagged for its source, however the child writes it.

#include "suite_monitor_fixture.h"

#include <string>
#include <vector>

using namespace manager_testing;
using Role = SuiteStandins::Role;

namespace {

struct OutputCase {
    const char* name;
    std::string standardOutput;
    std::string standardError;
    // Handed to setOutput as it is: 3 in the case about split writes, 0 in the cases that are not
    // about splitting.
    size_t chunk;
    // Expected text without tag or line end. The empty line between "first line" and "second line"
    // must give no entry at all, not an empty one.
    std::vector<std::string> entries;
};

const std::string kLongLine(100 * 1024, 'x');

// "%s%n %d" must come out unchanged, which it would not if the output were ever used as a format
// string. "last words" has no line end, so it can only appear if the remainder is passed on when
// the child ends.
const OutputCase kCases[] = {
    {"CR LF with an empty line", "", "first line\r\n\r\nsecond line\r\n", 0, {"first line", "second line"}},
    {"LF only", "one\ntwo\nthree\n", "", 0, {"one", "two", "three"}},
    {"writes split mid-line", "alpha beta\r\ngamma delta\n", "", 3, {"alpha beta", "gamma delta"}},
    {"format directives", "%s%n %d\n", "", 0, {"%s%n %d"}},
    {"no final line end", "last words", "", 0, {"last words"}},
};

}  // namespace

// The entries the view shows after the tag, in order.
class SuiteOutputTest : public SuiteMonitorTest {
protected:
    // Lines without the tag are skipped, so the manager's own messages do not disturb the
    // comparison. A line that carries both tags fails the test.
    std::vector<std::string> entriesAfter(const QString& tag) const {
        std::vector<std::string> entries;
        for (const QString& line : shownLines()) {
            const int at = line.indexOf(tag);
            if (at >= 0) {
                EXPECT_FALSE(line.contains(QLatin1String("[Manager]"))) << line.toStdString();
                entries.push_back(line.mid(at + tag.size()).toStdString());
            }
        }
        return entries;
    }

    void runServerOnce() {
        // The history keeps the Stopped of earlier runs, so waiting for just any Stopped would
        // return too early. On a second run the count before is 1 and the wait ends at 2.
        const size_t before = countOf(AmbrelMonitor::Target_Corvane, AmbrelMonitor::Status_Stopped);
        monitor->Command(AmbrelMonitor::Target_Corvane, AmbrelMonitor::Command_Start);
        ASSERT_TRUE(processEventsUntil(
            [&] { return countOf(AmbrelMonitor::Target_Corvane, AmbrelMonitor::Status_Stopped) > before; }));
    }
};

TEST_F(SuiteOutputTest, LinesArriveWholeAndTaggedHoweverTheChildWritesThem) {
    standins.writeServerConfig();
    standins.setMode(Role::Server, "exit-at-once");
    for (const OutputCase& output : kCases) {
        SCOPED_TRACE(output.name);
        // The view keeps the lines of earlier cases; without this each case would also see theirs.
        ui.log_ambrel_txt->clear();
        standins.setOutput(Role::Server, output.standardOutput, output.standardError, output.chunk);
        runServerOnce();
        EXPECT_EQ(entriesAfter(QStringLiteral("[Capture Machine] ")), output.entries);
    }
}

TEST_F(SuiteOutputTest, LongLineIsOneEntryCutByTheLogPanel) {
    standins.writeServerConfig();
    standins.setMode(Role::Server, "exit-at-once");
    // The 102400 x's fill 25 chunks of 4096 exactly, and no line end comes before the last of
    // them.
    standins.setOutput(Role::Server, kLongLine + "\r\nafter\r\n", "", 4096);
    runServerOnce();
    const auto entries = entriesAfter(QStringLiteral("[Capture Machine] "));
    ASSERT_EQ(entries.size(), 2u);
    // The exact length of the cut is left open. What counts is that a long piece remains, that it
    // is nothing but x, and that the next line still arrives as its own entry.
    EXPECT_GT(entries[0].size(), 8000u);
    EXPECT_EQ(entries[0], std::string(entries[0].size(), 'x'));
    EXPECT_EQ(entries[1], "after");
}

TEST_F(SuiteOutputTest, EachChildHasItsOwnTag) {
    standins.setMode(Role::Database, "exit-at-once");
    standins.setMode(Role::Dashboard, "exit-at-once");
    // The database writes to standard error and the dashboard to standard output, so the tag must
    // follow the child and not the stream.
    standins.setOutput(Role::Database, "", "database speaking\n");
    standins.setOutput(Role::Dashboard, "dashboard speaking\r\n");
    monitor->Command(AmbrelMonitor::Target_Monitor, AmbrelMonitor::Command_StartDatabaseDashboard);
    ASSERT_TRUE(waitForStatus(AmbrelMonitor::Target_Monitor, AmbrelMonitor::Status_Stopped));
    EXPECT_EQ(entriesAfter(QStringLiteral("[Database] ")), std::vector<std::string>{"database speaking"});
    EXPECT_EQ(entriesAfter(QStringLiteral("[Dashboard] ")), std::vector<std::string>{"dashboard speaking"});
}

TEST_F(SuiteOutputTest, ChildStartedAgainAfterItsOwnEndIsReadOnce) {
    standins.writeServerConfig();
    standins.setMode(Role::Server, "exit-at-once");
    standins.setOutput(Role::Server, "hello\n");
    runServerOnce();
    runServerOnce();
    // A reader left over from the first run would log the second run's line twice, giving three
    // entries instead of two.
    EXPECT_EQ(entriesAfter(QStringLiteral("[Capture Machine] ")), (std::vector<std::string>{"hello", "hello"}));
}
