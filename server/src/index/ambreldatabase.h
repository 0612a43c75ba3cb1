#pragma once

// The capture server's SQLite database: the index of capture files, the
// tables of users and sessions, and every statement the server runs on them.
//
// One instance is one connection to the configured file (databasePath()),
// used by the thread that opened it and closed before that thread returns;
// instances are never shared. Values always travel as bound parameters: only
// the constant table and column texts below become part of a statement.

#include "index/capture_conditions.h"
#include "index/capturequery.h"
#include "index/capturerecord.h"
#include "index/sql_types.h"
#include "index/user.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
class AmbrelSession;

struct CaptureSelection {
    uint32_t result = 0;
    // Empty unless the selection succeeded: never a partial list.
    std::vector<CaptureRecord> records;
};

class AmbrelDatabase {
public:
    enum Result : uint32_t {
        Success = 0,
        SetUpFailed = 1,
        StatementFailed = 2,
        CreateFailed = 3,
        SelectFailed = 4,
        InsertFailed = 5,
        DeleteFailed = 6,
        NotValid = 7,
    };

    // Opens databasePath(), else its bare file name in the working folder;
    // without either the instance has no connection and every operation
    // answers its failure.
    AmbrelDatabase();
    ~AmbrelDatabase();
    AmbrelDatabase(const AmbrelDatabase&) = delete;
    AmbrelDatabase& operator=(const AmbrelDatabase&) = delete;

    // Harmless when already closed.
    void close();
    bool isOpen() const { return connection_ != nullptr; }

    // Lays out the schema: write-ahead log, foreign keys on this connection,
    // the six tables and the capture index's search indexes (built here when
    // an older file lacks them). 0, or 1 when any of it failed.
    uint32_t init();

    // Prepares, binds the values in order and steps to the end, handing each
    // row to reader. 0, or 2 (logged) on any failure.
    uint32_t execute(const std::string& statement, const SqlValues& values, const RowReader& reader = nullptr);

    // Statements on one table. Apart from createTable, each is tried up to
    // ten times while it fails (another connection may hold the write lock
    // beyond the busy time-out).
    uint32_t createTable(const std::string& table, const std::string& columns);
    uint32_t deleteRows(const std::string& table, const std::string& where, const SqlValues& whereValues);
    uint32_t insertRow(const std::string& table, const std::string& columns, const SqlValues& values);
    uint32_t upsertRow(const std::string& table, const std::string& columns, const SqlValues& values);
    uint32_t selectRows(const std::string& table, const std::string& columns, const std::string& where,
                        const SqlValues& whereValues, const RowReader& reader,
                        const RowReaderRestart& restart = nullptr);

    // The capture index.
    uint32_t insertCapture(const CaptureRecord& record);
    // Every row of the file.
    uint32_t deleteCapture(const std::string& filePath);
    CaptureSelection selectCaptures(const CaptureQuery& query, CapturePurpose purpose);
    // The statements deleteCapture and selectCaptures run, for a look at
    // their plans.
    static SqlStatement captureDeletion(const std::string& filePath);
    static SqlStatement captureSelection(const CaptureQuery& query, CapturePurpose purpose);
    // Also logged; 0 when it cannot be counted.
    int32_t countCaptures();

    // Empties every table but AnalyzedTrace.
    uint32_t flush();
    // flush on a connection of its own.
    static uint32_t cleanup();

    // Without the id itself, which is not selected: the user comes back with
    // id 0.
    std::optional<User> readUser(uint32_t id);

    // Stores the session's row, replacing the row of the same uuid; a session
    // without a user or a start is refused with 7.
    uint32_t upsertSession(const AmbrelSession& session);
    // The first Session row as a session; none without a row.
    std::unique_ptr<AmbrelSession> readLastSession();

private:
    struct ConnectionCloser {
        void operator()(sqlite3* connection) const;
    };

    // Builds the statement and runs it until it succeeds, at most ten times;
    // then, or when building or running throws, logs failureLine (when not
    // empty) and answers failure.
    uint32_t repeat(const std::function<std::string()>& statement, const SqlValues& values,
                    const RowReader& reader, const RowReaderRestart& restart, uint32_t failure,
                    const std::string& failureLine);
    // How many of the capture table's search indexes the file lacks.
    size_t missingCaptureIndexes();
    static std::string selectText(const std::string& table, const std::string& columns, const std::string& where);
    static std::string deleteText(const std::string& table, const std::string& where);
    uint32_t storeRow(const char* verb, const std::string& table, const std::string& columns,
                      const SqlValues& values, const std::string& failureLine);

    std::unique_ptr<sqlite3, ConnectionCloser> connection_;
};
