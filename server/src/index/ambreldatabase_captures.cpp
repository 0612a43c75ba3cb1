/*
 * Stores, deletes, selects and counts the rows of the capture index. Deletion and selection first
 * build an SqlStatement in a static function and then run exactly that through repeat, so the
 * statement can be inspected without running it. Insertion and counting use the general table
 * operations.
 */
#include "core/configuration.h"
#include "index/ambreldatabase.h"

namespace {

const char* const kCaptureTable = "NerivoCapture";
// Serves both the insertion and the selection; insertCapture lists its values in this order. The
// id is left out, so SQLite assigns it, and as file_path is not unique, storing a file twice gives
// two rows.
const char* const kCaptureColumns = "file_path, source, es_index, start_ts, end_ts, n_packets";

CaptureRecord captureFromRow(int columnCount, const char* const* values, const char* const* names) {
    CaptureRecord record;
    // Each setter is tied to a column name, not a position, so this list need not follow the order
    // of kCaptureColumns.
    readColumns(columnCount, values, names,
                {{"file_path", [&](const char* value) { record.setFilePath(textColumn(value)); }},
                 {"es_index", [&](const char* value) { record.setEsIndex(textColumn(value)); }},
                 {"source", [&](const char* value) { record.setSource(textColumn(value)); }},
                 {"start_ts", [&](const char* value) { record.setStartTs(unsignedColumn(value)); }},
                 {"end_ts", [&](const char* value) { record.setEndTs(unsignedColumn(value)); }},
                 {"n_packets", [&](const char* value) { record.setNPackets(unsignedColumn(value)); }}});
    return record;
}

}  // namespace

uint32_t AmbrelDatabase::insertCapture(const CaptureRecord& record) {
    if (!record.isValid()) {
        return NotValid;
    }
    // SQLite integers are signed 64-bit, hence the casts of the times and the packet count.
    const SqlValues values{record.filePath(),
                           record.source(),
                           record.esIndex(),
                           static_cast<int64_t>(record.startTs()),
                           static_cast<int64_t>(record.endTs()),
                           static_cast<int64_t>(record.nPackets())};
    return insertRow(kCaptureTable, kCaptureColumns, values) == Success ? Success : InsertFailed;
}

uint32_t AmbrelDatabase::deleteCapture(const std::string& filePath) {
    if (filePath.empty()) {
        CV_LOG(LogError, "Error flushing '%s' where 'file_path' is empty", kCaptureTable);
        return DeleteFailed;
    }
    const SqlStatement statement = captureDeletion(filePath);
    return repeat([&] { return statement.text; }, statement.values, nullptr, nullptr, DeleteFailed, "");
}

SqlStatement AmbrelDatabase::captureDeletion(const std::string& filePath) {
    return {deleteText(kCaptureTable, "file_path = ?"), {filePath}};
}

SqlStatement AmbrelDatabase::captureSelection(const CaptureQuery& query, CapturePurpose purpose) {
    SqlCondition condition = captureConditions(query, purpose);
    return {selectText(kCaptureTable, kCaptureColumns, condition.where), std::move(condition.values)};
}

CaptureSelection AmbrelDatabase::selectCaptures(const CaptureQuery& query, CapturePurpose purpose) {
    const SqlStatement statement = captureSelection(query, purpose);
    CaptureSelection selection;
    selection.result = repeat(
        [&] { return statement.text; }, statement.values,
        [&](int columnCount, const char* const* values, const char* const* names) {
            selection.records.push_back(captureFromRow(columnCount, values, names));
            // Zero tells execute to go on with the next row.
            return 0;
        },
        [&] { selection.records.clear(); }, SelectFailed, std::string("Unable to select values from table ") + kCaptureTable);
    // The restart clears the list only before an attempt, so rows from a last failed one, or from
    // one cut short by an exception, are dropped here.
    if (selection.result != Success) {
        selection.records.clear();
    }
    return selection;
}

int32_t AmbrelDatabase::countCaptures() {
    int32_t count = 0;
    const uint32_t result = selectRows(
        kCaptureTable, "count(*)", "", {},
        [&](int columnCount, const char* const* values, const char* const*) {
            // Anything but a single non-null value fails the attempt, and selectRows tries again.
            if (columnCount != 1 || values[0] == nullptr) {
                return 1;
            }
            count = static_cast<int32_t>(signedColumn(values[0]));
            return 0;
        },
        [&] { count = 0; });
    if (result == Success) {
        CV_LOG(LogNormal, "Found %u logs in the Database", static_cast<uint32_t>(count));
    } else {
        CV_LOG(LogError, "Unable to count logs in Index Database");
    }
    // An empty table gives 0 as well; only the log tells that apart from a failed count.
    return count;
}
