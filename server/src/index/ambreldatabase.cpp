/*
 * Opens the SQLite connection and runs statements on it for the other parts of the class. The
 * table operations check their arguments, describe how their text is built and hand that to
 * repeat, which calls execute until one run succeeds. A run prepares, binds, steps and finalizes,
 * so no statement outlives it. Each layer turns a failure into its own result code, and after
 * close every operation fails because the connection is gone.
 */
#include "index/ambreldatabase.h"

#include "core/configuration.h"
#include "core/utils.h"
#include "index/database_settings.h"
#include "platform/unique_fd.h"

#include <sqlite3.h>

#include <fcntl.h>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace {

constexpr int kAttempts = 10;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using PreparedStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Binds by the type the variant holds: a string as UTF-8 text with its explicit length, anything
// else as a 64-bit integer.
int bindValue(sqlite3_stmt* statement, int position, const SqlValue& value) {
    return std::visit(
        [&](const auto& content) {
            if constexpr (std::is_same_v<std::decay_t<decltype(content)>, std::string>) {
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend
                // on how long the caller's string lives.
                return sqlite3_bind_text64(statement, position, content.data(), content.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            } else {
                return sqlite3_bind_int64(statement, position, content);
            }
        },
        value);
}

// A count of 3 gives "?, ?, ?"; 0 gives an empty text.
std::string placeholders(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += i == 0 ? "?" : ", ?";
    }
    return text;
}

std::string withWhere(std::string statement, const std::string& where) {
    if (!where.empty()) {
        statement += " WHERE " + where;
    }
    return statement + ";";
}

// A missing database file is made here, owner only, before SQLite opens it:
// SQLite would make it readable by everyone (0644), and its journals take
// the database file's mode. Made, not only changed afterwards, so that no
// moment exists in which another user may open it; an existing file, a
// link among them, is left to SQLite as it is.
void createPrivately(const std::string& path) {
    // SQLite takes both names for a temporary database of its own, so there is no file to prepare.
    if (path.empty() || path == ":memory:") {
        return;
    }
    // O_EXCL makes the call fail when the name exists. The result goes unchecked because SQLite
    // opens the path next and reports one it cannot use.
    nerivo::platform::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace

void AmbrelDatabase::ConnectionCloser::operator()(sqlite3* connection) const {
    // sqlite3_close refuses while a prepared statement is still alive; execute finalizes its own
    // before it returns, so none is left here.
    sqlite3_close(connection);
}

AmbrelDatabase::AmbrelDatabase() {
    CV_LOG(LogDebug, "Constructing AmbrelDatabase");
    // SQLite takes the time-out as an int. Without the upper limit a setting of 3000000000 ms
    // could turn negative, which SQLite reads as no waiting at all.
    const int timeout = static_cast<int>(
        std::min<std::chrono::milliseconds::rep>(databaseBusyTimeout().count(), std::numeric_limits<int>::max()));
    auto open = [&](const std::string& path) {
        createPrivately(path);
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Ownership is taken before the result is checked, since SQLite usually hands out a
        // connection even when opening fails, and that one must be closed too.
        connection_.reset(raw);
        if (opened != SQLITE_OK) {
            connection_.reset();
            CV_LOG(LogDebug, "Failed to open DB: [%s]", path.c_str());
            return false;
        }
        // Without a wait, a writer that meets another connection's lock
        // fails at once and the repetitions below are over in microseconds.
        sqlite3_busy_timeout(raw, timeout);
        CV_LOG(LogDebug, "Successfully opened DB: [%s]", path.c_str());
        return true;
    };
    const std::string path = databasePath();
    if (!open(path)) {
        open(baseName(path));
    }
}

AmbrelDatabase::~AmbrelDatabase() = default;

void AmbrelDatabase::close() {
    connection_.reset();
}

uint32_t AmbrelDatabase::execute(const std::string& statement, const SqlValues& values, const RowReader& reader) {
    if (!connection_) {
        return StatementFailed;
    }
    sqlite3* connection = connection_.get();
    auto failed = [&] {
        CV_LOG(LogError, "SQL command: %s\n", statement.c_str());
        CV_LOG(LogError, "SQL error: %s\n", sqlite3_errmsg(connection));
        return StatementFailed;
    };

    sqlite3_stmt* raw = nullptr;
    // Compiles only the first statement of the text; anything after its semicolon is ignored, so
    // callers pass one statement per call.
    const int prepared = sqlite3_prepare_v2(connection, statement.c_str(), -1, &raw, nullptr);
    // Owns the statement ahead of the first return, so that every way out finalizes it.
    PreparedStatement prepared_statement(raw);
    if (prepared != SQLITE_OK) {
        return failed();
    }
    if (!prepared_statement) {
        return Success;  // only blanks or comments
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite counts parameters from 1, so values[0] goes to position 1. A value too many fails
        // here; a placeholder left without a value counts as NULL.
        if (bindValue(raw, static_cast<int>(i + 1), values[i]) != SQLITE_OK) {
            return failed();
        }
    }

    std::vector<const char*> texts;
    std::vector<const char*> names;
    for (;;) {
        const int stepped = sqlite3_step(raw);
        if (stepped == SQLITE_DONE) {
            return Success;
        }
        if (stepped != SQLITE_ROW) {
            return failed();
        }
        if (!reader) {
            continue;
        }
        const int columns = sqlite3_column_count(raw);
        // Reset for each row, so an SQL NULL reaches the reader as a null pointer and not as the
        // text of the row before.
        texts.assign(static_cast<size_t>(columns), nullptr);
        names.assign(static_cast<size_t>(columns), nullptr);
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(raw, column) != SQLITE_NULL) {
                // SQLite keeps this text only until the next step, so a reader must copy what it
                // wants to keep.
                texts[column] = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
            }
            names[column] = sqlite3_column_name(raw, column);
        }
        // A reader stops the run by returning non-zero. That counts as a failed statement, so
        // under repeat the whole selection starts again.
        if (reader(columns, texts.data(), names.data()) != 0) {
            return failed();
        }
    }
}

uint32_t AmbrelDatabase::repeat(const std::function<std::string()>& statement, const SqlValues& values,
                                const RowReader& reader, const RowReaderRestart& restart, uint32_t failure,
                                const std::string& failureLine) {
    try {
        // The text is built once, inside the try, and serves every attempt. An exception from here
        // or from a reader ends the attempts at once.
        const std::string text = statement();
        // There is no pause between attempts; the waiting happens in SQLite's busy time-out. With
        // 500 ms, a lock that stays held costs about 5 s. Lasting errors, such as a missing table,
        // are also tried and logged ten times.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            // A run that failed after three rows has already delivered them, and the next starts
            // from the first row again; the restart lets the reader drop them.
            if (restart) {
                restart();
            }
            if (execute(text, values, reader) == Success) {
                return Success;
            }
        }
    } catch (const std::exception&) {
        // Memory ran out while the statement was built or its rows read.
    }
    if (!failureLine.empty()) {
        CV_LOG(LogError, "%s", failureLine.c_str());
    }
    return failure;
}

uint32_t AmbrelDatabase::createTable(const std::string& table, const std::string& columns) {
    if (table.empty() || columns.empty()) {
        return CreateFailed;
    }
    // A table that already exists is left as it is and counts as success, so changed column texts
    // do not reach an older file.
    const std::string statement = "CREATE TABLE IF NOT EXISTS '" + table + "' (" + columns + ")";
    return execute(statement, {}) == Success ? Success : CreateFailed;
}

std::string AmbrelDatabase::selectText(const std::string& table, const std::string& columns,
                                       const std::string& where) {
    return withWhere("SELECT " + columns + " FROM '" + table + "'", where);
}

std::string AmbrelDatabase::deleteText(const std::string& table, const std::string& where) {
    return withWhere("DELETE FROM '" + table + "'", where);
}

// An empty condition deletes every row, which flush relies on. Success also covers the case that
// no row matched.
uint32_t AmbrelDatabase::deleteRows(const std::string& table, const std::string& where, const SqlValues& whereValues) {
    if (table.empty()) {
        return DeleteFailed;
    }
    return repeat([&] { return deleteText(table, where); }, whereValues, nullptr, nullptr, DeleteFailed, "");
}

uint32_t AmbrelDatabase::storeRow(const char* verb, const std::string& table, const std::string& columns,
                                  const SqlValues& values, const std::string& failureLine) {
    if (table.empty() || columns.empty() || values.empty()) {
        return InsertFailed;
    }
    return repeat(
        [&] {
            // The placeholders follow the number of values, so columns must name as many, in the
            // same order; otherwise SQLite rejects the statement on each attempt.
            return std::string(verb) + " INTO '" + table + "' (" + columns + ") VALUES (" +
                   placeholders(values.size()) + ");";
        },
        values, nullptr, nullptr, InsertFailed, failureLine);
}

uint32_t AmbrelDatabase::insertRow(const std::string& table, const std::string& columns, const SqlValues& values) {
    return storeRow("INSERT", table, columns, values, "Unable to insert values into table " + table);
}

// On a clash with a unique or primary key SQLite deletes the old row and inserts a new one, so
// columns not named here fall back to their defaults instead of keeping their old values.
uint32_t AmbrelDatabase::upsertRow(const std::string& table, const std::string& columns, const SqlValues& values) {
    return storeRow("INSERT OR REPLACE", table, columns, values,
                    "Unable to insert or replace values into table " + table);
}

uint32_t AmbrelDatabase::selectRows(const std::string& table, const std::string& columns, const std::string& where,
                                    const SqlValues& whereValues, const RowReader& reader,
                                    const RowReaderRestart& restart) {
    if (table.empty() || columns.empty()) {
        return SelectFailed;
    }
    return repeat([&] { return selectText(table, columns, where); }, whereValues, reader, restart, SelectFailed,
                  "Unable to select values from table " + table);
}
