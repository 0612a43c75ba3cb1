#pragma once

// A capture index database in a private folder: every AmbrelDatabase the
// test (or the code under test) opens uses this file. Logging goes to
// standard output at the debug level, where a test can read it back.

#include "capture_tools.h"
#include "core/configuration.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::testing {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configuration::instance().logger()->setLevel(LogDebug);
        setDatabasePath(databaseFile());
    }

    void TearDown() override {
        setDatabasePath(kDefaultDatabasePath);
        setDatabaseBusyTimeout(std::chrono::seconds(5));
    }

    std::string databaseFile() const { return folder_ / "ambrel-cv.db"; }

    // Lays out the schema as start-up does, on a connection of its own (the
    // only one with foreign keys enforced), and opens another as a handler
    // would.
    std::unique_ptr<AmbrelDatabase> laidOut() {
        AmbrelDatabase schema;
        EXPECT_EQ(schema.init(), 0u);
        schema.close();
        return std::make_unique<AmbrelDatabase>();
    }

    // SQLite's plan for the statement, one line per step.
    static std::vector<std::string> planOf(AmbrelDatabase& database, const SqlStatement& statement) {
        std::vector<std::string> steps;
        EXPECT_EQ(database.execute("EXPLAIN QUERY PLAN " + statement.text, statement.values,
                                   [&](int columns, const char* const* row, const char* const* names) {
                                       readColumns(columns, row, names,
                                                   {{"detail", [&](const char* v) { steps.emplace_back(v); }}});
                                       return 0;
                                   }),
                  0u)
            << statement.text;
        return steps;
    }

    // The names of the capture table's indexes, in order.
    static std::vector<std::string> captureIndexNames(AmbrelDatabase& database) {
        std::vector<std::string> indexes;
        EXPECT_EQ(database.execute("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                   "'NerivoCapture' ORDER BY name;",
                                   {},
                                   [&](int, const char* const* row, const char* const*) {
                                       indexes.emplace_back(row[0]);
                                       return 0;
                                   }),
                  0u);
        return indexes;
    }

    // The capture table as older servers laid it out, without any index,
    // written by the sqlite3 program; each statement of rows is run after.
    void writeOlderCaptureTable(const std::string& rows) const {
        const auto made = nerivo::testing::runTool(
            {"sqlite3", databaseFile(),
             "CREATE TABLE 'NerivoCapture' (id INTEGER PRIMARY KEY, file_path TEXT, source TEXT, es_index TEXT, "
             "start_ts INTEGER(8), end_ts INTEGER(8), n_packets INTEGER(8)); " +
                 rows});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
    }

    // What work() logged.
    static std::string logOf(const std::function<void()>& work) {
        ::testing::internal::CaptureStdout();
        work();
        return ::testing::internal::GetCapturedStdout();
    }

    static size_t count(const std::string& text, const std::string& part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
            ++found;
        }
        return found;
    }

    TempFolder folder_;
};

inline ::testing::AssertionResult contains(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

}  // namespace corvane::testing
