#pragma once

// What passes between the database's statements and their callers: the
// values bound to a statement's "?" placeholders, in order, and the readers
// that see its result rows.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using SqlValue = std::variant<std::string, int64_t>;
using SqlValues = std::vector<SqlValue>;

// A statement as the database runs it.
struct SqlStatement {
    std::string text;
    SqlValues values;
};

// Sees one result row: its column count, the values as texts (null for a SQL
// NULL) and the column names. 0 goes on; anything else stops the statement,
// which then counts as failed.
using RowReader = std::function<int(int columnCount, const char* const* values, const char* const* names)>;

// Runs before every attempt of a repeated selection, so that the rows a
// failed attempt delivered are forgotten rather than delivered twice.
using RowReaderRestart = std::function<void()>;

// Hands each column of a row to the handler named like it; columns without
// a handler are skipped.
using ColumnHandlers = std::initializer_list<std::pair<const char*, std::function<void(const char* value)>>>;
void readColumns(int columnCount, const char* const* values, const char* const* names, ColumnHandlers handlers);

// Readers of column texts. The numbers are the leading decimal digits (after
// a '-' for the signed one); a NULL, no digits or an overflow give fallback.
std::string textColumn(const char* value);
uint64_t unsignedColumn(const char* value);
int64_t signedColumn(const char* value, int64_t fallback = 0);
