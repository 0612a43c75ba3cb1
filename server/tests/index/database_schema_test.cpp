// Opening the database file, laying out its schema, and emptying it.

#include "capture_tools.h"
#include "database_fixture.h"
#include "session/ambrelsession.h"

#include <unistd.h>

#include <filesystem>

namespace corvane::testing {
namespace {

using nerivo::testing::runTool;

// Reads the file through the sqlite3 program, so the checks do not depend on the class under test.
// The output keeps its final line break, hence the "\n" in the expected texts.
std::string sqlite3Output(const std::string& file, const std::string& command) {
    const auto result = runTool({"sqlite3", file, command});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.out;
}

// A table that does not exist gives an empty string, not a failure. The name goes straight into
// the SQL text, so it must not contain a quote.
std::string tableSql(const std::string& file, const std::string& table) {
    return sqlite3Output(file, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "';");
}

// Runs the test body from another working folder.
class WorkingFolder {
public:
    // The old folder is read in the initialiser, before the body moves away from it. The working
    // folder belongs to the whole process, so everything using relative paths is affected until
    // the destructor runs.
    explicit WorkingFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests start from the usual
    // folder.
    ~WorkingFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

using DatabaseSchemaTest = DatabaseTest;

TEST_F(DatabaseSchemaTest, InitLaysOutTheSixTablesInWriteAheadLogMode) {
    AmbrelDatabase database;
    const std::string log = logOf([&] { EXPECT_EQ(database.init(), 0u); });
    EXPECT_TRUE(contains(log, "Found 0 logs in the Database"));
    // Indexes over no rows are made at once, unannounced.
    EXPECT_FALSE(contains(log, "search indexes"));

    // Write-ahead logging is stored in the file itself, so another process sees the mode that
    // init() set.
    EXPECT_EQ(sqlite3Output(databaseFile(), "PRAGMA journal_mode;"), "wal\n");
    // SQLite keeps the text of a CREATE TABLE as it was given, so these must match to the last
    // space; a reworded column definition fails here even if it means the same.
    const std::vector<std::pair<std::string, std::string>> tables{
        {"NerivoCapture",
         "id INTEGER PRIMARY KEY, file_path TEXT, source TEXT, es_index TEXT, start_ts INTEGER(8), end_ts "
         "INTEGER(8), n_packets INTEGER(8)"},
        {"User",
         "id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, permissions TEXT, last_seen INTEGER(8) NOT NULL DEFAULT "
         "0"},
        {"AnalyzedTrace",
         "id INTEGER PRIMARY KEY, user INTEGER, name TEXT NOT NULL, path TEXT NOT NULL UNIQUE, start_ts INTEGER(8) "
         "NOT NULL DEFAULT 0, end_ts INTEGER(8) NOT NULL DEFAULT 0, FOREIGN KEY(user) REFERENCES User(id)"},
        {"Session",
         "uuid TEXT PRIMARY KEY, is_active INTEGER, user INTEGER, start_ts INTEGER(8) NOT NULL DEFAULT 0, end_ts "
         "INTEGER(8) NOT NULL DEFAULT 0, timezone TEXT, FOREIGN KEY(user) REFERENCES User(id)"},
        {"SessionInterfaces",
         "id INTEGER PRIMARY KEY, session TEXT NOT NULL, interface TEXT, FOREIGN KEY(session) REFERENCES "
         "Session(uuid), FOREIGN KEY(interface) REFERENCES Interface(mac)"},
        {"Interface",
         "id INTEGER PRIMARY KEY, mac TEXT NOT NULL UNIQUE, name TEXT NOT NULL, type TEXT CHECK( type IN "
         "('Nerivo','Interface','CaptureProbe') ) NOT NULL DEFAULT 'Nerivo', last_seen INTEGER(8) NOT NULL DEFAULT 0"},
    };
    for (const auto& [table, columns] : tables) {
        EXPECT_EQ(tableSql(databaseFile(), table), "CREATE TABLE '" + table + "' (" + columns + ")\n");
    }
    // Makes sure that no table exists beyond the six compared above.
    EXPECT_EQ(sqlite3Output(databaseFile(), "SELECT count(*) FROM sqlite_master WHERE type = 'table';"), "6\n");

    // A second lay-out keeps the tables and their rows.
    ASSERT_EQ(database.insertCapture(CaptureRecord("/c/a.pcapng", "eth0", "idx", 1, 2, 3)), 0u);
    // .schema lists indexes as well as tables, so the comparison below also notices an index added
    // or changed by the second init().
    const std::string before = sqlite3Output(databaseFile(), ".schema");
    AmbrelDatabase again;
    const std::string secondLog = logOf([&] { EXPECT_EQ(again.init(), 0u); });
    EXPECT_TRUE(contains(secondLog, "Found 1 logs in the Database"));
    // Nothing is built the second time, so nothing is announced.
    EXPECT_FALSE(contains(secondLog, "search indexes"));
    EXPECT_EQ(sqlite3Output(databaseFile(), ".schema"), before);
}

TEST_F(DatabaseSchemaTest, MissingFolderFallsBackToTheBareNameInTheWorkingFolder) {
    // SQLite creates a missing database file but not a missing folder, so opening this path fails
    // and the bare file name is tried next.
    setDatabasePath(folder_ / "missing/ambrel-cv.db");
    WorkingFolder working(folder_ / "work");
    // Declared after the working folder and therefore destroyed first: the connection closes
    // before the process moves back.
    std::unique_ptr<AmbrelDatabase> database;
    const std::string log = logOf([&] { database = std::make_unique<AmbrelDatabase>(); });

    EXPECT_TRUE(database->isOpen());
    EXPECT_TRUE(contains(log, "Constructing AmbrelDatabase"));
    EXPECT_TRUE(contains(log, "Failed to open DB: [" + folder_ / "missing/ambrel-cv.db]"));
    EXPECT_TRUE(contains(log, "Successfully opened DB: [ambrel-cv.db]"));
    EXPECT_EQ(database->init(), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "work/ambrel-cv.db"));
    // The fallback leaves the configured path as it was; only this connection uses the other file.
    EXPECT_EQ(databasePath(), folder_ / "missing/ambrel-cv.db");
}

// Operations report their own codes, not the 2 that execute() gives: 1 for init, 3 for
// createTable, 4 for a selection, 5 for an insert, 6 for a delete or a flush.
TEST_F(DatabaseSchemaTest, WithoutAConnectionEveryOperationFailsQuietly) {
    setDatabasePath(folder_ / "missing/ambrel-cv.db");
    WorkingFolder working(folder_ / "work");
    // The name is relative, so this must come after the change of working folder. A folder of that
    // name makes the second attempt fail too.
    std::filesystem::create_directory("ambrel-cv.db");  // the bare name cannot be a database either

    std::unique_ptr<AmbrelDatabase> database;
    const std::string openLog = logOf([&] { database = std::make_unique<AmbrelDatabase>(); });
    EXPECT_FALSE(database->isOpen());
    // One failure for the configured path and one for the bare name.
    EXPECT_EQ(count(openLog, "Failed to open DB: ["), 2u);
    EXPECT_FALSE(contains(openLog, "Successfully opened"));

    const std::string log = logOf([&] {
        EXPECT_EQ(database->init(), 1u);
        EXPECT_EQ(database->execute("SELECT 1;", {}), 2u);
        EXPECT_EQ(database->createTable("T", "a TEXT"), 3u);
        EXPECT_EQ(database->insertCapture(CaptureRecord("/c/a.pcapng", "eth0", "idx", 1, 2, 3)), 5u);
        EXPECT_EQ(database->deleteCapture("/c/a.pcapng"), 6u);
        const CaptureSelection selection = database->selectCaptures(CaptureQuery(), CapturePurpose::Download);
        EXPECT_EQ(selection.result, 4u);
        EXPECT_TRUE(selection.records.empty());
        // The count is 0 just as for an empty table; only the log line checked below tells the two
        // apart.
        EXPECT_EQ(database->countCaptures(), 0);
        EXPECT_EQ(database->flush(), 6u);
        EXPECT_FALSE(database->readUser(1).has_value());
        EXPECT_EQ(database->readLastSession(), nullptr);
        // Closing has to be harmless without a connection, and also when repeated.
        database->close();
        database->close();
    });
    // No statement may be reported as failed SQL, since none could be run.
    EXPECT_FALSE(contains(log, "SQL command"));
    EXPECT_TRUE(contains(log, "Unable to insert values into table NerivoCapture"));
    EXPECT_TRUE(contains(log, "Unable to count logs in Index Database"));
    EXPECT_TRUE(contains(log, "Error flushing database"));
}

TEST_F(DatabaseSchemaTest, FlushEmptiesEveryTableButAnalyzedTrace) {
    std::unique_ptr<AmbrelDatabase> handler = laidOut();
    AmbrelDatabase& database = *handler;
    ASSERT_EQ(database.insertCapture(CaptureRecord("/c/a.pcapng", "eth0", "idx", 1, 2, 3)), 0u);
    // The user comes before the rows that refer to it, and the session and interface before the
    // row that links them.
    ASSERT_EQ(database.insertRow("User", "id, name, permissions", {int64_t{1}, std::string("ann"), std::string("admin")}),
              0u);
    // This row outlives the user it names. With foreign keys enforced, SQLite would refuse to
    // delete that user, so the flush depends on a connection that does not enforce them.
    ASSERT_EQ(database.insertRow("AnalyzedTrace", "user, name, path", {int64_t{1}, std::string("t"), std::string("/t")}),
              0u);
    ASSERT_EQ(database.insertRow("Session", "uuid, user, start_ts", {std::string("u"), int64_t{1}, int64_t{5}}), 0u);
    ASSERT_EQ(database.insertRow("Interface", "mac, name", {std::string("00:11:22:33:44:55"), std::string("eth0")}),
              0u);
    ASSERT_EQ(database.insertRow("SessionInterfaces", "session, interface",
                                 {std::string("u"), std::string("00:11:22:33:44:55")}),
              0u);
    database.close();

    // cleanup() is static and is handed no connection, so it reaches these rows through the
    // configured file.
    const std::string log = logOf([&] { EXPECT_EQ(AmbrelDatabase::cleanup(), 0u); });
    EXPECT_TRUE(contains(log, "Flushed database"));
    // The six counts are joined into one text, with AnalyzedTrace last. Each table held one row,
    // so a flush that did nothing would give 111111.
    EXPECT_EQ(sqlite3Output(databaseFile(),
                            "SELECT (SELECT count(*) FROM NerivoCapture) || (SELECT count(*) FROM User) || (SELECT "
                            "count(*) FROM Session) || (SELECT count(*) FROM SessionInterfaces) || (SELECT count(*) "
                            "FROM Interface) || (SELECT count(*) FROM AnalyzedTrace);"),
              "000001\n");
}

// Nothing has laid out the schema here, so the first DELETE meets a missing table.
TEST_F(DatabaseSchemaTest, FlushOfANewFileFails) {
    const std::string log = logOf([&] { EXPECT_EQ(AmbrelDatabase::cleanup(), 6u); });
    EXPECT_TRUE(contains(log, "Error flushing database"));
    // The failing statement is logged ten times before the flush gives up with code 6.
    EXPECT_EQ(count(log, "SQL command: DELETE FROM 'NerivoCapture';"), 10u);
    // The flush stops at the table that failed and does not go on to the others. The closing quote
    // keeps 'SessionInterfaces' from matching.
    EXPECT_FALSE(contains(log, "DELETE FROM 'Session'"));
}

}  // namespace
}  // namespace corvane::testing
