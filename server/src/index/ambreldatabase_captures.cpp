#include "core/configuration.h"
#include "index/ambreldatabase.h"

namespace {

const char* const kCaptureTable = "NerivoCapture";
const char* const kCaptureColumns = "file_path, source, es_index, start_ts, end_ts, n_packets";

CaptureRecord captureFromRow(int columnCount, const char* const* values, const char* const* names) {
    CaptureRecord record;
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
    return deleteRows(kCaptureTable, "file_path = ?", {filePath});
}

CaptureSelection AmbrelDatabase::selectCaptures(const CaptureQuery& query, CapturePurpose purpose) {
    const SqlCondition condition = captureConditions(query, purpose);
    CaptureSelection selection;
    selection.result = selectRows(
        kCaptureTable, kCaptureColumns, condition.where, condition.values,
        [&](int columnCount, const char* const* values, const char* const* names) {
            selection.records.push_back(captureFromRow(columnCount, values, names));
            return 0;
        },
        [&] { selection.records.clear(); });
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
    return count;
}
