/*
 * Turns the disk dump part of one device record into a JSON object and returns it as indented
 * text.
 */
#include "status/capturestatisticsjson.h"

#include "devices/jsonenumdefinitions.h"
#include "status/devicestatusdocument.h"
#include "status/jsonkeys.h"

std::string captureStatisticsToJson(const StatsThreadInfo& info) {
    const NerivoAPIDiskDumpStatus& status = info.dd_status;
    nlohmann::json document = nlohmann::json::object();
    // The record keeps its flags as numbers; comparing with 0 makes them JSON booleans, so any
    // nonzero value reads as true.
    document[jsonkey::is_running] = status.running != 0;
    document[jsonkey::high_cache_usage] = status.highCacheUsage != 0;
    document[jsonkey::used_cache] = status.usedCache;
    document[jsonkey::bytes_written] = status.bytesWritten;
    document[jsonkey::bytes_dropped] = status.bytesDropped;
    // A throw here leaves the function before documentText runs, so the caller gets the whole
    // document or none.
    document[jsonkey::error_status] = JSONEnumDefinitions::enumToText<JSONEnumDefinitions::Result>(status.errorStatus);
    document[jsonkey::max_cache_size] = status.maxCacheSize;
    document[jsonkey::files_written] = status.filesWritten;
    return documentText(document);
}
