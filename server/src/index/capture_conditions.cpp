#include "index/capture_conditions.h"

namespace {

void addCondition(SqlCondition& condition, const std::string& text) {
    condition.where += (condition.where.empty() ? "" : " AND ") + text;
}

int64_t bound(uint64_t nanoseconds) {
    return static_cast<int64_t>(nanoseconds);
}

void addTimeCondition(SqlCondition& condition, uint64_t start, uint64_t end, CapturePurpose purpose) {
    if (start != 0 && end != 0) {
        if (purpose == CapturePurpose::Download) {
            addCondition(condition, "start_ts <= ? AND end_ts >= ?");
            condition.values.insert(condition.values.end(), {bound(end), bound(start)});
        } else {
            addCondition(condition, "( start_ts BETWEEN ? AND ? OR end_ts BETWEEN ? AND ? )");
            condition.values.insert(condition.values.end(), {bound(start), bound(end), bound(start), bound(end)});
        }
    } else if (start != 0) {
        addCondition(condition, "end_ts >= ?");
        condition.values.push_back(bound(start));
    } else if (end != 0) {
        addCondition(condition, "start_ts < ?");
        condition.values.push_back(bound(end));
    }
}

}  // namespace

SqlCondition captureConditions(const CaptureQuery& query, CapturePurpose purpose) {
    SqlCondition condition;
    addTimeCondition(condition, query.startTs(), query.endTs(), purpose);
    if (!query.esIndex().empty()) {
        addCondition(condition, "es_index = ?");
        condition.values.push_back(query.esIndex());
    }
    if (!query.sources().empty()) {
        std::string placeholders;
        for (const std::string& source : query.sources()) {
            placeholders += placeholders.empty() ? "?" : ",?";
            condition.values.push_back(source);
        }
        addCondition(condition, "source IN (" + placeholders + ")");
    }
    if (!condition.where.empty()) {
        condition.where += " ORDER BY start_ts ASC";
    }
    return condition;
}
