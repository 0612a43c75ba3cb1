// The capture index: storing, selecting and removing capture rows, and what
// happens when another connection holds the write lock.

#include "database_fixture.h"

#include <algorithm>
#include <future>
#include <set>
#include <thread>

namespace corvane::testing {
namespace {

CaptureQuery query(uint64_t start, uint64_t end, const std::string& index = "",
                   const std::vector<std::string>& sources = {}) {
    CaptureQuery q;
    q.setStartTs(start);
    q.setEndTs(end);
    q.setEsIndex(index);
    q.setSources(sources);
    return q;
}

std::vector<std::string> paths(const CaptureSelection& selection) {
    std::vector<std::string> found;
    for (const CaptureRecord& record : selection.records) {
        found.push_back(record.filePath());
    }
    return found;
}

std::set<std::string> pathSet(const CaptureSelection& selection) {
    const std::vector<std::string> found = paths(selection);
    return {found.begin(), found.end()};
}

class CaptureIndexTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database_ = laidOut();
    }

    size_t rows() { return database_->selectCaptures(CaptureQuery(), CapturePurpose::Download).records.size(); }

    std::unique_ptr<AmbrelDatabase> database_;
};

TEST_F(CaptureIndexTest, RowsGoInComeOutAndGoAway) {
    const CaptureRecord valid("/c/a.pcapng", "eth0", "idx", 10, 20, 3);
    const CaptureRecord quoted("/c/o'neil's '; DROP TABLE NerivoCapture; --.pcapng", "eth0", "idx", 10, 20, 3);
    struct Case {
        const char* name;
        std::vector<CaptureRecord> inserted;
        std::vector<uint32_t> insertResults;
        std::string deleted;
        uint32_t deleteResult;
        size_t rowsLeft;
    };
    const std::vector<Case> cases{
        {"invalid record", {CaptureRecord("/c/a.pcapng", "eth0", "", 10, 20, 3)}, {7}, valid.filePath(), 0, 0},
        {"same record twice", {valid, valid}, {0, 0}, valid.filePath(), 0, 0},
        {"single quotes", {quoted}, {0}, quoted.filePath(), 0, 0},
        {"empty path", {valid}, {0}, "", 6, 1},
        {"path without a row", {valid}, {0}, "/c/other.pcapng", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(database_->flush(), 0u);
        for (size_t i = 0; i < c.inserted.size(); ++i) {
            EXPECT_EQ(database_->insertCapture(c.inserted[i]), c.insertResults[i]);
        }
        const CaptureSelection stored = database_->selectCaptures(CaptureQuery(), CapturePurpose::Download);
        ASSERT_EQ(stored.result, 0u);
        const size_t accepted = static_cast<size_t>(std::count(c.insertResults.begin(), c.insertResults.end(), 0u));
        ASSERT_EQ(stored.records.size(), accepted);
        for (size_t i = 0; i < accepted; ++i) {
            const CaptureRecord& record = stored.records[i];
            EXPECT_EQ(record.filePath(), c.inserted[i].filePath());
            EXPECT_EQ(record.source(), "eth0");
            EXPECT_EQ(record.esIndex(), "idx");
            EXPECT_EQ(record.startTs(), 10u);
            EXPECT_EQ(record.endTs(), 20u);
            EXPECT_EQ(record.nPackets(), 3u);
        }
        EXPECT_EQ(database_->deleteCapture(c.deleted), c.deleteResult);
        EXPECT_EQ(rows(), c.rowsLeft);
    }
}

TEST_F(CaptureIndexTest, RefusalsRunNoStatement) {
    // On a file without the table any statement would fail and be logged.
    setDatabasePath(folder_ / "empty.db");
    AmbrelDatabase empty;
    const std::string log = logOf([&] {
        EXPECT_EQ(empty.insertCapture(CaptureRecord("/c/a.pcapng", "eth0", "idx", 0, 20, 3)), 7u);
        EXPECT_EQ(empty.deleteCapture(""), 6u);
        EXPECT_EQ(empty.insertRow("NerivoCapture", "file_path", {}), 5u);
        EXPECT_EQ(empty.upsertRow("", "file_path", {std::string("x")}), 5u);
        EXPECT_EQ(empty.selectRows("NerivoCapture", "", "", {}, nullptr), 4u);
        EXPECT_EQ(empty.deleteRows("", "", {}), 6u);
        EXPECT_EQ(empty.createTable("T", ""), 3u);
    });
    EXPECT_TRUE(contains(log, "Error flushing 'NerivoCapture' where 'file_path' is empty"));
    EXPECT_FALSE(contains(log, "SQL command"));
}

TEST_F(CaptureIndexTest, ConditionsOfEveryKindOfQuery) {
    using P = CapturePurpose;
    using V = SqlValues;
    const std::string order = " ORDER BY start_ts ASC, id ASC";
    const int64_t day = 86'400'000'000'000;
    // A window's own test, answered from the start index for files up to a
    // day long and from the length index for the others (where the test's
    // columns carry a "+" that keeps the start index out).
    auto indexed = [&](const std::string& range, const V& rangeValues, const std::string& test,
                       const std::string& plusTest, const V& testValues) {
        const std::string rows = "SELECT id FROM NerivoCapture WHERE ";
        std::pair<std::string, V> condition{"id IN (" + rows + range + " AND " + test + " UNION ALL " + rows +
                                                "end_ts - start_ts > ? AND " + plusTest + " UNION ALL " + rows +
                                                "end_ts - start_ts < 0 AND " + plusTest + ")",
                                            rangeValues};
        V& values = condition.second;
        values.insert(values.end(), testValues.begin(), testValues.end());
        values.push_back(day);
        values.insert(values.end(), testValues.begin(), testValues.end());
        values.insert(values.end(), testValues.begin(), testValues.end());
        return condition;
    };
    const auto both = indexed("start_ts BETWEEN ? AND ?", V{100 - day, int64_t{200}},
                              "( start_ts BETWEEN ? AND ? OR end_ts BETWEEN ? AND ? )",
                              "( +start_ts BETWEEN ? AND ? OR +end_ts BETWEEN ? AND ? )",
                              V{int64_t{100}, int64_t{200}, int64_t{100}, int64_t{200}});
    const auto overlap = indexed("start_ts BETWEEN ? AND ?", V{100 - day, int64_t{200}},
                                 "start_ts <= ? AND end_ts >= ?", "+start_ts <= ? AND +end_ts >= ?",
                                 V{int64_t{200}, int64_t{100}});
    const auto since = indexed("start_ts >= ?", V{100 - day}, "end_ts >= ?", "+end_ts >= ?", V{int64_t{100}});
    auto plus = [](V values, const V& more) {
        values.insert(values.end(), more.begin(), more.end());
        return values;
    };
    const V idxAB{std::string("idx"), std::string("a"), std::string("b")};
    struct Case {
        CaptureQuery query;
        P purpose;
        std::string where;
        SqlValues values;
    };
    const std::vector<Case> cases{
        {query(0, 0), P::Download, "", V{}},
        {query(0, 0), P::Cleanup, "", V{}},
        {query(100, 200), P::Cleanup, both.first + order, both.second},
        {query(100, 200), P::Download, overlap.first + order, overlap.second},
        {query(100, 0), P::Download, since.first + order, since.second},
        {query(100, 0), P::Cleanup, since.first + order, since.second},
        {query(0, 200), P::Download, "start_ts < ?" + order, V{int64_t{200}}},
        {query(0, 200), P::Cleanup, "start_ts < ?" + order, V{int64_t{200}}},
        {query(0, 0, "idx"), P::Download, "es_index = ?" + order, V{std::string("idx")}},
        {query(0, 0, "", {"a"}), P::Download, "source IN (?)" + order, V{std::string("a")}},
        {query(0, 0, "idx", {"a", "b"}), P::Cleanup, "es_index = ? AND source IN (?,?)" + order, idxAB},
        {query(100, 0, "", {"a", "b"}), P::Download, since.first + " AND source IN (?,?)" + order,
         plus(since.second, V{std::string("a"), std::string("b")})},
        {query(0, 200, "idx"), P::Cleanup, "start_ts < ? AND es_index = ?" + order,
         V{int64_t{200}, std::string("idx")}},
        {query(100, 200, "idx", {"a", "b"}), P::Cleanup, both.first + " AND es_index = ? AND source IN (?,?)" + order,
         plus(both.second, idxAB)},
        {query(100, 200, "idx", {"a", "b"}), P::Download,
         overlap.first + " AND es_index = ? AND source IN (?,?)" + order, plus(overlap.second, idxAB)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const SqlCondition condition = captureConditions(cases[i].query, cases[i].purpose);
        EXPECT_EQ(condition.where, cases[i].where) << "case " << i;
        EXPECT_EQ(condition.values, cases[i].values) << "case " << i;
        // Every one of them is a statement SQLite runs.
        EXPECT_EQ(database_->selectCaptures(cases[i].query, cases[i].purpose).result, 0u) << "case " << i;
    }
}

TEST_F(CaptureIndexTest, TimeWindowsSelectByPurpose) {
    // Inserted out of order, so that the order of the answers shows.
    const std::vector<std::pair<uint64_t, uint64_t>> spans{{150, 250}, {50, 250}, {10, 90},
                                                           {100, 200}, {200, 300}, {50, 150}};
    for (const auto& [start, end] : spans) {
        const std::string name = std::to_string(start) + "-" + std::to_string(end);
        ASSERT_EQ(database_->insertCapture(CaptureRecord(name, "eth0", "idx", start, end, 1)), 0u);
    }
    struct Case {
        uint64_t start;
        uint64_t end;
        CapturePurpose purpose;
        std::set<std::string> selected;
    };
    const std::vector<Case> cases{
        {100, 200, CapturePurpose::Cleanup, {"50-150", "150-250", "100-200", "200-300"}},
        {100, 200, CapturePurpose::Download, {"50-150", "150-250", "100-200", "200-300", "50-250"}},
        {120, 130, CapturePurpose::Download, {"50-150", "50-250", "100-200"}},
        {120, 130, CapturePurpose::Cleanup, {}},
        {100, 0, CapturePurpose::Download, {"50-150", "150-250", "100-200", "200-300", "50-250"}},
        {0, 200, CapturePurpose::Cleanup, {"50-150", "150-250", "100-200", "10-90", "50-250"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
        const CaptureSelection selection = database_->selectCaptures(query(c.start, c.end), c.purpose);
        ASSERT_EQ(selection.result, 0u);
        EXPECT_EQ(pathSet(selection), c.selected);
        EXPECT_TRUE(std::is_sorted(selection.records.begin(), selection.records.end(),
                                   [](const CaptureRecord& a, const CaptureRecord& b) {
                                       return a.startTs() < b.startTs();
                                   }));
    }
    // Without a condition: every row, as stored.
    EXPECT_EQ(paths(database_->selectCaptures(CaptureQuery(), CapturePurpose::Download)),
              (std::vector<std::string>{"150-250", "50-250", "10-90", "100-200", "200-300", "50-150"}));
}

TEST_F(CaptureIndexTest, SourcesAndIndexMatchWholeTextsOnly) {
    ASSERT_EQ(database_->insertCapture(CaptureRecord("/c/0", "eth0", "idx", 1, 2, 1)), 0u);
    ASSERT_EQ(database_->insertCapture(CaptureRecord("/c/1", "eth1", "idx", 3, 4, 1)), 0u);
    ASSERT_EQ(database_->insertCapture(CaptureRecord("/c/2", "eth2", "other", 5, 6, 1)), 0u);
    const std::string sneaky = "eth0') OR 1=1; DELETE FROM NerivoCapture; --";
    struct Case {
        CaptureQuery query;
        std::vector<std::string> selected;
    };
    const std::vector<Case> cases{
        {query(0, 0, "", {"eth0", "eth1"}), {"/c/0", "/c/1"}},
        {query(0, 0, "", {"eth0", "wlan9"}), {"/c/0"}},
        {query(0, 0, "idx", {"eth2"}), {}},
        {query(0, 0, "other"), {"/c/2"}},
        {query(0, 0, "", {sneaky}), {}},
        {query(0, 0, "x' OR '1'='1"), {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const CaptureSelection selection = database_->selectCaptures(cases[i].query, CapturePurpose::Download);
        EXPECT_EQ(selection.result, 0u) << "case " << i;
        EXPECT_EQ(paths(selection), cases[i].selected) << "case " << i;
    }
    EXPECT_EQ(database_->deleteCapture("' OR 1=1 --"), 0u);
    EXPECT_EQ(rows(), 3u);
}

TEST_F(CaptureIndexTest, WriteLockHeldLongerThanTheWaitFailsAfterTenAttempts) {
    setDatabaseBusyTimeout(std::chrono::milliseconds(1));
    AmbrelDatabase holder;
    AmbrelDatabase writer;
    ASSERT_EQ(holder.execute("BEGIN IMMEDIATE;", {}), 0u);

    const CaptureRecord record("/c/a.pcapng", "eth0", "idx", 1, 2, 3);
    const std::string log = logOf([&] { EXPECT_EQ(writer.insertCapture(record), 5u); });
    EXPECT_EQ(count(log,
                    "SQL command: INSERT INTO 'NerivoCapture' (file_path, source, es_index, start_ts, end_ts, "
                    "n_packets) VALUES (?, ?, ?, ?, ?, ?);"),
              10u);
    EXPECT_EQ(count(log, "SQL error: database is locked"), 10u);
    EXPECT_EQ(count(log, "Unable to insert values into table NerivoCapture"), 1u);

    ASSERT_EQ(holder.execute("COMMIT;", {}), 0u);
    EXPECT_EQ(writer.insertCapture(record), 0u);
    EXPECT_EQ(rows(), 1u);
}

TEST_F(CaptureIndexTest, WriterWaitsForABriefLock) {
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        AmbrelDatabase database;
        database.execute("BEGIN IMMEDIATE;", {});
        database.execute("INSERT INTO NerivoCapture (file_path) VALUES ('held');", {});
        locked.set_value();
        release.get_future().wait();
        database.execute("COMMIT;", {});
    });
    locked.get_future().wait();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.set_value();
    });
    const std::string log = logOf(
        [&] { EXPECT_EQ(database_->insertCapture(CaptureRecord("/c/a.pcapng", "eth0", "idx", 1, 2, 3)), 0u); });
    releaser.join();
    holder.join();
    EXPECT_FALSE(contains(log, "SQL error"));
    EXPECT_EQ(rows(), 2u);
}

TEST_F(CaptureIndexTest, RepeatedSelectionStartsEachAttemptAfresh) {
    for (uint64_t start : {1, 2, 3}) {
        ASSERT_EQ(database_->insertCapture(CaptureRecord("/c/" + std::to_string(start), "eth0", "idx", start, 9, 1)),
                  0u);
    }
    std::vector<std::string> seen;
    int attempts = 0;
    auto readUntilSecondRowOnce = [&](int, const char* const* values, const char* const*) {
        seen.push_back(values[0]);
        return attempts == 1 && seen.size() == 2 ? 1 : 0;
    };
    const std::string log = logOf([&] {
        EXPECT_EQ(database_->selectRows("NerivoCapture", "file_path", "", {}, readUntilSecondRowOnce, [&] {
            ++attempts;
            seen.clear();
        }),
                  0u);
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"/c/1", "/c/2", "/c/3"}));
    EXPECT_EQ(count(log, "SQL command: SELECT file_path FROM 'NerivoCapture';"), 1u);

    const std::string failedLog = logOf([&] {
        EXPECT_EQ(database_->selectRows("NerivoCapture", "file_path", "", {}, [](int, auto, auto) { return 1; }), 4u);
    });
    EXPECT_EQ(count(failedLog, "SQL command: SELECT file_path FROM 'NerivoCapture';"), 10u);
    EXPECT_EQ(count(failedLog, "Unable to select values from table NerivoCapture"), 1u);
}

TEST_F(CaptureIndexTest, CountIsLogged) {
    ASSERT_EQ(database_->insertCapture(CaptureRecord("/c/a.pcapng", "eth0", "idx", 1, 2, 3)), 0u);
    ASSERT_EQ(database_->insertCapture(CaptureRecord("/c/b.pcapng", "eth0", "idx", 1, 2, 3)), 0u);
    int32_t counted = -1;
    const std::string log = logOf([&] { counted = database_->countCaptures(); });
    EXPECT_EQ(counted, 2);
    EXPECT_TRUE(contains(log, "Found 2 logs in the Database"));
}

}  // namespace
}  // namespace corvane::testing
