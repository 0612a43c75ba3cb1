// Time windows over the capture index: which files a window selects, in
// which order, and that the selection searches the indexes instead of
// reading the whole table, also on a file written before they existed.

#include "capture_tools.h"
#include "database_fixture.h"

#include <string>
#include <vector>

namespace corvane::testing {
namespace {

// Times are nanoseconds since the epoch. kBase is 1.6e18, which still fits int64_t, whose limit is
// about 9.2e18.
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kDay = 24 * 60 * kMinute;
constexpr int64_t kBase = 1'600'000'000 * kSecond;

// Both ends belong to the span, which is why most files end at a full minute minus 1 ns: "a" ends
// just before "c" starts. The name is stored as the file path, so results can be compared by name.
struct Span {
    const char* name;
    int64_t start;
    int64_t end;
};

// Stored in this order, so that "b" is stored before "a", its twin in time.
const std::vector<Span> kFiles{
    {"c", kBase + kMinute, kBase + 2 * kMinute - 1},
    {"b", kBase, kBase + kMinute - 1},
    {"a", kBase, kBase + kMinute - 1},
    {"long", kBase - 2 * kDay, kBase + 10 * kMinute},
    {"d", kBase + 5 * kMinute, kBase + 6 * kMinute - 1},
    {"back", kBase + 8 * kMinute, kBase + 7 * kMinute},  // ends before it starts
};

// A bound of 0 leaves that side of the window open.
CaptureQuery window(int64_t start, int64_t end) {
    CaptureQuery query;
    query.setStartTs(static_cast<uint64_t>(start));
    query.setEndTs(static_cast<uint64_t>(end));
    return query;
}

// Keeps the order of the records, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> names(const std::vector<CaptureRecord>& records) {
    std::vector<std::string> found;
    for (const CaptureRecord& record : records) {
        found.push_back(record.filePath());
    }
    return found;
}

class CaptureWindowTest : public DatabaseTest {
protected:
    // The rows as a whole-table scan sorted afterwards selects them: the way
    // every window was answered before the indexes.
    std::vector<std::string> scanned(AmbrelDatabase& database, const CaptureQuery& query, CapturePurpose purpose) {
        const int64_t s = static_cast<int64_t>(query.startTs());
        const int64_t e = static_cast<int64_t>(query.endTs());
        std::string where;
        SqlValues values;
        // A download takes each file that overlaps the window. For a window from 10 s to 20 s
        // after kBase, "a" starts before 20 s and ends after 10 s, so it is selected although
        // neither of its ends lies inside.
        if (s != 0 && e != 0 && purpose == CapturePurpose::Download) {
            where = "start_ts <= ? AND end_ts >= ?";
            values = {e, s};
        } else if (s != 0 && e != 0) {
            where = "( start_ts BETWEEN ? AND ? OR end_ts BETWEEN ? AND ? )";
            values = {s, e, s, e};
        } else if (s != 0) {
            where = "end_ts >= ?";
            values = {s};
        } else {
            where = "start_ts < ?";
            values = {e};
        }
        std::vector<std::string> found;
        // NOT INDEXED keeps SQLite from using the very indexes under test, so the scan remains an
        // independent reference. Only start_ts is sorted on; "b" and "a" tie there and are
        // expected in the order they were stored.
        EXPECT_EQ(database.execute("SELECT file_path FROM NerivoCapture NOT INDEXED WHERE " + where +
                                       " ORDER BY start_ts ASC;",
                                   values,
                                   [&](int, const char* const* row, const char* const*) {
                                       // The path is copied into a string, so row[0] must not be
                                       // null; the rows compared here all have a file_path.
                                       found.emplace_back(row[0]);
                                       return 0;
                                   }),
                  0u);
        return found;
    }

    // SQLite's plan for the selection as selectCaptures runs it.
    std::vector<std::string> plan(AmbrelDatabase& database, const CaptureQuery& query, CapturePurpose purpose) {
        return planOf(database, AmbrelDatabase::captureSelection(query, purpose));
    }
};

// Checks each window twice: against a list written by hand and against the scan. The list catches
// a mistake shared by both queries, the scan catches a difference between them.
TEST_F(CaptureWindowTest, WindowsSelectTheRowsAndOrderOfAWholeTableScan) {
    std::unique_ptr<AmbrelDatabase> database = laidOut();
    for (const Span& file : kFiles) {
        ASSERT_EQ(database->insertCapture(CaptureRecord(file.name, "eth0", "idx", static_cast<uint64_t>(file.start),
                                                        static_cast<uint64_t>(file.end), 1)),
                  0u);
    }
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        CaptureQuery query;
        Names download;
        Names cleanup;
    };
    // Many windows end or begin within 1 ns of a file's edge, to pin down which comparisons
    // include equality. "back" shows how the purposes differ: it starts at minute 8 and ends at
    // minute 7, so the window from minute 4 to 7 holds its end and clean-up takes it, while a
    // download does not, because it starts after the window.
    const std::vector<Case> cases{
        {"inside a and b", window(kBase + 10 * kSecond, kBase + 20 * kSecond), {"long", "b", "a"}, {}},
        {"across the start of c", window(kBase + kMinute - 10 * kSecond, kBase + kMinute + 10 * kSecond),
         {"long", "b", "a", "c"}, {"b", "a", "c"}},
        {"across the end of d", window(kBase + 6 * kMinute - 10 * kSecond, kBase + 6 * kMinute + 10 * kSecond),
         {"long", "d"}, {"d"}},
        {"around d", window(kBase + 4 * kMinute, kBase + 7 * kMinute), {"long", "d"}, {"d", "back"}},
        {"around back", window(kBase + 6 * kMinute + 30 * kSecond, kBase + 8 * kMinute + 30 * kSecond),
         {"long", "back"}, {"back"}},
        {"touching the start of c", window(kBase + kMinute - 30 * kSecond, kBase + kMinute),
         {"long", "b", "a", "c"}, {"b", "a", "c"}},
        {"touching the end of d", window(kBase + 6 * kMinute - 1, kBase + 6 * kMinute + 30 * kSecond),
         {"long", "d"}, {"d"}},
        {"after every file", window(kBase + 11 * kMinute, kBase + 12 * kMinute), {}, {}},
        {"before every file", window(kBase - 3 * kDay, kBase - 2 * kDay - 1), {}, {}},
        {"since the end of d", window(kBase + 6 * kMinute, 0), {"long", "back"}, {"long", "back"}},
        {"until the start of c", window(0, kBase + kMinute), {"long", "b", "a"}, {"long", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [purpose, expected] :
             {std::pair{CapturePurpose::Download, c.download}, std::pair{CapturePurpose::Cleanup, c.cleanup}}) {
            const CaptureSelection selection = database->selectCaptures(c.query, purpose);
            ASSERT_EQ(selection.result, 0u);
            EXPECT_EQ(names(selection.records), expected);
            EXPECT_EQ(names(selection.records), scanned(*database, c.query, purpose));
        }
    }
}

// The table must be written before laidOut() opens the file, so that start-up meets a stored row
// and no index.
TEST_F(CaptureWindowTest, AnOlderFileGetsTheIndexesAtStartUpAndEveryWindowSearchesThem) {
    writeOlderCaptureTable("INSERT INTO NerivoCapture (file_path, source, es_index, start_ts, end_ts, n_packets) "
                           "VALUES ('old', 'eth0', 'idx', " +
                           std::to_string(kBase) + ", " + std::to_string(kBase + kMinute) + ", 1);");

    // Declared outside the lambda so that the connection outlives the log capture and serves the
    // checks below.
    std::unique_ptr<AmbrelDatabase> database;
    const std::string log = logOf([&] { database = laidOut(); });
    // The build can be long on a large file: it is announced with the rows and
    // ends with its time.
    EXPECT_TRUE(contains(log, "Building the capture index's search indexes over 1 rows"));
    EXPECT_TRUE(contains(log, "Built the capture index's search indexes in "));
    EXPECT_LT(log.find("Building the capture index's"), log.find("Built the capture index's"));
    EXPECT_EQ(captureIndexNames(*database), (std::vector<std::string>{"NerivoCaptureEsIndex", "NerivoCaptureFile",
                                                                      "NerivoCaptureLength", "NerivoCaptureStart"}));
    // The row stored before the indexes existed must be found too, which shows that the build
    // covered existing rows.
    EXPECT_EQ(names(database->selectCaptures(window(kBase + kSecond, kBase + 2 * kSecond), CapturePurpose::Download)
                        .records),
              std::vector<std::string>{"old"});

    // One window for each combination of bounds, since each leads to a different condition in the
    // selection.
    const std::vector<std::pair<const char*, CaptureQuery>> windows{
        {"both bounds", window(kBase, kBase + kMinute)},
        {"since", window(kBase, 0)},
        {"until", window(0, kBase)},
    };
    for (const auto& [name, query] : windows) {
        for (CapturePurpose purpose : {CapturePurpose::Download, CapturePurpose::Cleanup}) {
            SCOPED_TRACE(std::string(name) + (purpose == CapturePurpose::Download ? " download" : " clean-up"));
            const std::vector<std::string> steps = plan(*database, query, purpose);
            std::string all;
            for (const std::string& step : steps) {
                all += step + "\n";
                // SQLite begins a plan step with SCAN when it walks through a whole table or
                // index, and with SEARCH when it looks up a range. rfind from position 0 matches
                // only at the beginning of the step.
                EXPECT_NE(step.rfind("SCAN ", 0), 0u) << step;
            }
            EXPECT_TRUE(contains(all, "INDEX NerivoCaptureStart (start_ts"));
            // A start bound also has to search NerivoCaptureLength, twice in the plan. A window
            // with only an end is decided by start_ts alone, so nothing is asked of that index
            // there. SQLite prints an indexed expression as <expr>.
            if (query.startTs() != 0) {
                EXPECT_EQ(count(all, "INDEX NerivoCaptureLength (<expr>"), 2u) << all;
            }
        }
    }
}

}  // namespace
}  // namespace corvane::testing
