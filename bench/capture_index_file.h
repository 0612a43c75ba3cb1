#pragma once

// A large capture index for the benchmarks: six devices writing one-minute
// files from 2019 on, one row each, in the plain table the server's lay-out
// then adds its indexes to (as it would to an older file).

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace bench {

constexpr int64_t kIndexMinute = 60'000'000'000;
constexpr int64_t kIndexStart = 1'546'300'800'000'000'000;  // 2019-01-01 00:00:00 UTC
constexpr int64_t kIndexDevices = 6;

inline void checkIndexStep(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "building the capture index failed: %s\n", what);
        std::abort();
    }
}

// The first nanosecond after the files of rows rows.
inline int64_t indexEnd(int64_t rows) { return kIndexStart + (rows + kIndexDevices - 1) / kIndexDevices * kIndexMinute; }

// The table with rows rows (paths that name no file), in one transaction
// through one prepared statement.
inline void fillCaptureTable(const std::string& file, int64_t rows) {
    struct Closer {
        void operator()(sqlite3* connection) const { sqlite3_close(connection); }
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    sqlite3* raw = nullptr;
    checkIndexStep(sqlite3_open(file.c_str(), &raw) == SQLITE_OK, "open");
    std::unique_ptr<sqlite3, Closer> connection(raw);
    checkIndexStep(sqlite3_exec(raw,
                                "PRAGMA journal_mode = WAL; CREATE TABLE 'NerivoCapture' (id INTEGER PRIMARY KEY, "
                                "file_path TEXT, source TEXT, es_index TEXT, start_ts INTEGER(8), end_ts INTEGER(8), "
                                "n_packets INTEGER(8)); BEGIN;",
                                nullptr, nullptr, nullptr) == SQLITE_OK,
                   "schema");
    sqlite3_stmt* rawInsert = nullptr;
    checkIndexStep(sqlite3_prepare_v2(raw,
                                      "INSERT INTO NerivoCapture (file_path, source, es_index, start_ts, end_ts, "
                                      "n_packets) VALUES (?, ?, 'ambrel-traffic', ?, ?, ?);",
                                      -1, &rawInsert, nullptr) == SQLITE_OK,
                   "prepare");
    std::unique_ptr<sqlite3_stmt, Closer> insert(rawInsert);
    char path[96];
    char source[16];
    for (int64_t n = 0; n < rows; ++n) {
        const int64_t device = n % kIndexDevices;
        const int64_t minute = n / kIndexDevices;
        const int pathLength = std::snprintf(path, sizeof path, "/captures/nerivo_%lld/capture_%lld.pcapng",
                                             static_cast<long long>(device), static_cast<long long>(minute));
        const int sourceLength = std::snprintf(source, sizeof source, "eth%lld", static_cast<long long>(device));
        sqlite3_bind_text(rawInsert, 1, path, pathLength, SQLITE_STATIC);
        sqlite3_bind_text(rawInsert, 2, source, sourceLength, SQLITE_STATIC);
        sqlite3_bind_int64(rawInsert, 3, kIndexStart + minute * kIndexMinute);
        sqlite3_bind_int64(rawInsert, 4, kIndexStart + (minute + 1) * kIndexMinute - 1);
        sqlite3_bind_int64(rawInsert, 5, 1000 + n % 97);
        checkIndexStep(sqlite3_step(rawInsert) == SQLITE_DONE, "insert");
        sqlite3_reset(rawInsert);
    }
    checkIndexStep(sqlite3_exec(raw, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
}

}  // namespace bench
