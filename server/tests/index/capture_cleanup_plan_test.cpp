// The statements of a clean-up, its selection and the removal of a deleted
// file's rows, search the capture table's indexes instead of reading the
// whole table, also on a file written before those indexes existed.

#include "database_fixture.h"

#include <string>
#include <vector>

namespace corvane::testing {
namespace {

using CaptureCleanupPlanTest = DatabaseTest;

CaptureQuery cleanupQuery(const std::string& esIndex, const std::string& source, uint64_t start, uint64_t end) {
    CaptureQuery query;
    query.setEsIndex(esIndex);
    if (!source.empty()) {
        query.setSources({source});
    }
    query.setStartTs(start);
    query.setEndTs(end);
    return query;
}

TEST_F(CaptureCleanupPlanTest, AnOlderFileGetsTheCleanUpIndexesAndEveryCleanUpStatementSearchesThem) {
    constexpr uint64_t kStart = 1'600'000'000'000'000'000ull;
    constexpr uint64_t kLength = 60'000'000'000ull;
    // Two rows for one path, as an analyser that indexed a file twice leaves.
    writeOlderCaptureTable(
        "INSERT INTO NerivoCapture (file_path, source, es_index, start_ts, end_ts, n_packets) VALUES "
        "('/c/a.pcapng', 'eth0', 'idx', " + std::to_string(kStart) + ", " + std::to_string(kStart + kLength) +
        ", 1), ('/c/a.pcapng', 'eth0', 'idx', " + std::to_string(kStart) + ", " + std::to_string(kStart + kLength) +
        ", 1), ('/c/b.pcapng', 'eth1', 'other', " + std::to_string(kStart) + ", " +
        std::to_string(kStart + kLength) + ", 1);");

    std::unique_ptr<AmbrelDatabase> database = laidOut();
    const std::vector<std::string> indexes = captureIndexNames(*database);
    for (const char* name : {"NerivoCaptureEsIndex", "NerivoCaptureFile"}) {
        EXPECT_NE(std::find(indexes.begin(), indexes.end(), name), indexes.end()) << name;
    }

    struct Case {
        const char* what;
        SqlStatement statement;
        const char* search;  // a part of the plan that names the index searched
    };
    const std::vector<Case> cases{
        {"rows of a deleted file", AmbrelDatabase::captureDeletion("/c/a.pcapng"),
         "USING INDEX NerivoCaptureFile (file_path=?)"},
        {"one Elasticsearch index",
         AmbrelDatabase::captureSelection(cleanupQuery("idx", "", 0, 0), CapturePurpose::Cleanup),
         "USING INDEX NerivoCaptureEsIndex (es_index=?)"},
        {"one source of an Elasticsearch index",
         AmbrelDatabase::captureSelection(cleanupQuery("idx", "eth0", 0, 0), CapturePurpose::Cleanup),
         "USING INDEX NerivoCaptureEsIndex (es_index=? AND source=?)"},
        {"a window", AmbrelDatabase::captureSelection(cleanupQuery("", "", kStart, kStart + kLength),
                                                      CapturePurpose::Cleanup),
         "USING COVERING INDEX NerivoCaptureStart"},
        {"a window of one source",
         AmbrelDatabase::captureSelection(cleanupQuery("idx", "eth0", kStart, kStart + kLength),
                                          CapturePurpose::Cleanup),
         "USING "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string all;
        for (const std::string& step : planOf(*database, c.statement)) {
            all += step + "\n";
            EXPECT_NE(step.rfind("SCAN ", 0), 0u) << step;
        }
        EXPECT_TRUE(contains(all, c.search));
    }

    // The statements still do their work on the older file.
    const CaptureSelection selected =
        database->selectCaptures(cleanupQuery("idx", "eth0", 0, 0), CapturePurpose::Cleanup);
    ASSERT_EQ(selected.result, 0u);
    EXPECT_EQ(selected.records.size(), 2u);
    ASSERT_EQ(database->deleteCapture("/c/a.pcapng"), 0u);
    EXPECT_EQ(database->countCaptures(), 1);
}

}  // namespace
}  // namespace corvane::testing
