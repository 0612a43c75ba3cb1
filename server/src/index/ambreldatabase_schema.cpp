#include "core/configuration.h"
#include "index/ambreldatabase.h"

#include <array>
#include <chrono>
#include <utility>

namespace {

// The tables in the order they are created; a later one may refer to an
// earlier one.
const std::array<std::pair<const char*, const char*>, 6> kTables{{
    {"NerivoCapture",
     "id INTEGER PRIMARY KEY, file_path TEXT, source TEXT, es_index TEXT, start_ts INTEGER(8), end_ts INTEGER(8), "
     "n_packets INTEGER(8)"},
    {"User",
     "id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, permissions TEXT, last_seen INTEGER(8) NOT NULL DEFAULT 0"},
    {"AnalyzedTrace",
     "id INTEGER PRIMARY KEY, user INTEGER, name TEXT NOT NULL, path TEXT NOT NULL UNIQUE, start_ts INTEGER(8) NOT "
     "NULL DEFAULT 0, end_ts INTEGER(8) NOT NULL DEFAULT 0, FOREIGN KEY(user) REFERENCES User(id)"},
    {"Session",
     "uuid TEXT PRIMARY KEY, is_active INTEGER, user INTEGER, start_ts INTEGER(8) NOT NULL DEFAULT 0, end_ts "
     "INTEGER(8) NOT NULL DEFAULT 0, timezone TEXT, FOREIGN KEY(user) REFERENCES User(id)"},
    {"SessionInterfaces",
     "id INTEGER PRIMARY KEY, session TEXT NOT NULL, interface TEXT, FOREIGN KEY(session) REFERENCES Session(uuid), "
     "FOREIGN KEY(interface) REFERENCES Interface(mac)"},
    {"Interface",
     "id INTEGER PRIMARY KEY, mac TEXT NOT NULL UNIQUE, name TEXT NOT NULL, type TEXT CHECK( type IN "
     "('Nerivo','Interface','CaptureProbe') ) NOT NULL DEFAULT 'Nerivo', last_seen INTEGER(8) NOT NULL DEFAULT 0"},
}};

// What the capture selections search by (captureConditions): the start with
// the end beside it, so that a window is tested on index entries alone, and
// the length, which finds the rare files too long for a range of starts.
// A clean-up without a window searches by Elasticsearch index and source,
// and removes the rows of each deleted file by its path. Created on every
// lay-out, so that a file written before they existed gets them when the
// server next starts. Each is its name and what it orders by.
const std::array<std::pair<const char*, const char*>, 4> kCaptureIndexes{{
    {"NerivoCaptureStart", "start_ts, end_ts"},
    {"NerivoCaptureLength", "end_ts - start_ts"},
    {"NerivoCaptureEsIndex", "es_index, source"},
    {"NerivoCaptureFile", "file_path"},
}};

// AnalyzedTrace keeps its rows.
const std::array<const char*, 5> kFlushedTables{"NerivoCapture", "Session", "User", "SessionInterfaces", "Interface"};

}  // namespace

uint32_t AmbrelDatabase::init() {
    if (!connection_) {
        return SetUpFailed;
    }
    if (execute("PRAGMA journal_mode = WAL;", {}) != Success || execute("PRAGMA foreign_keys = ON;", {}) != Success) {
        return SetUpFailed;
    }
    for (const auto& [table, columns] : kTables) {
        if (createTable(table, columns) != Success) {
            return SetUpFailed;
        }
    }
    // On a file from before the indexes the build takes about half a minute
    // per ten million rows, during which the server answers nothing: say so.
    const size_t missing = missingCaptureIndexes();
    const int32_t rows = countCaptures();
    const bool building = missing > 0 && rows > 0;
    const auto buildStart = std::chrono::steady_clock::now();
    if (building) {
        CV_LOG(LogNormal,
               "Building the capture index's search indexes over %d rows; the server answers once they are built",
               rows);
    }
    for (const auto& [index, columns] : kCaptureIndexes) {
        if (execute(std::string("CREATE INDEX IF NOT EXISTS ") + index + " ON NerivoCapture (" + columns + ");", {}) !=
            Success) {
            return SetUpFailed;
        }
    }
    if (building) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - buildStart;
        CV_LOG(LogNormal, "Built the capture index's search indexes in %.1f s", took.count());
    }
    return Success;
}

size_t AmbrelDatabase::missingCaptureIndexes() {
    size_t missing = 0;
    for (const auto& [index, columns] : kCaptureIndexes) {
        bool present = false;
        execute("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?;", {std::string(index)},
                [&](int, const char* const*, const char* const*) {
                    present = true;
                    return 0;
                });
        missing += present ? 0 : 1;
    }
    return missing;
}

uint32_t AmbrelDatabase::flush() {
    for (const char* table : kFlushedTables) {
        if (deleteRows(table, "", {}) != Success) {
            CV_LOG(LogError, "Error flushing database");
            return DeleteFailed;
        }
    }
    CV_LOG(LogNormal, "Flushed database");
    return Success;
}

uint32_t AmbrelDatabase::cleanup() {
    AmbrelDatabase database;
    const uint32_t result = database.flush();
    database.close();
    return result;
}
