#include "index/capture_conditions.h"

#include <limits>

namespace {

// Files are indexed by their start; a window finds those that began at most
// this long before it by a range of that index. The few files that last
// longer, or end before they start (a clock set back while they were
// written), are found through the index of their lengths instead.
constexpr int64_t kLongestRangedFile = 24LL * 3600 * 1'000'000'000;

void addCondition(SqlCondition& condition, const std::string& text) {
    condition.where += (condition.where.empty() ? "" : " AND ") + text;
}

int64_t bound(uint64_t nanoseconds) {
    return static_cast<int64_t>(nanoseconds);
}

int64_t earliestStart(int64_t windowStart) {
    return windowStart < std::numeric_limits<int64_t>::min() + kLongestRangedFile ? std::numeric_limits<int64_t>::min()
                                                                                  : windowStart - kLongestRangedFile;
}

// A window's own test on the columns, each name written after a prefix.
using WindowTest = std::string (*)(const std::string& column);

// The rows that meet the window's test, gathered through the indexes (each
// branch reads only index entries) rather than by a scan of the table. In the
// length branches the test's columns carry a unary "+", which keeps SQLite
// from ranging over the start index there instead of the length index.
void addIndexedTimeCondition(SqlCondition& condition, const std::string& startRange, const SqlValues& rangeValues,
                             WindowTest test, const SqlValues& testValues) {
    const std::string rows = "SELECT id FROM NerivoCapture WHERE ";
    addCondition(condition, "id IN (" + rows + startRange + " AND " + test("") + " UNION ALL " + rows +
                                "end_ts - start_ts > ? AND " + test("+") + " UNION ALL " + rows +
                                "end_ts - start_ts < 0 AND " + test("+") + ")");
    SqlValues& values = condition.values;
    values.insert(values.end(), rangeValues.begin(), rangeValues.end());
    values.insert(values.end(), testValues.begin(), testValues.end());
    values.push_back(kLongestRangedFile);
    values.insert(values.end(), testValues.begin(), testValues.end());
    values.insert(values.end(), testValues.begin(), testValues.end());
}

std::string overlapsWindow(const std::string& column) {
    return column + "start_ts <= ? AND " + column + "end_ts >= ?";
}

std::string startsOrEndsInWindow(const std::string& column) {
    return "( " + column + "start_ts BETWEEN ? AND ? OR " + column + "end_ts BETWEEN ? AND ? )";
}

std::string endsAfterStart(const std::string& column) {
    return column + "end_ts >= ?";
}

void addTimeCondition(SqlCondition& condition, uint64_t start, uint64_t end, CapturePurpose purpose) {
    if (start != 0 && end != 0) {
        const SqlValues range{earliestStart(bound(start)), bound(end)};
        if (purpose == CapturePurpose::Download) {
            addIndexedTimeCondition(condition, "start_ts BETWEEN ? AND ?", range, &overlapsWindow,
                                    {bound(end), bound(start)});
        } else {
            addIndexedTimeCondition(condition, "start_ts BETWEEN ? AND ?", range, &startsOrEndsInWindow,
                                    {bound(start), bound(end), bound(start), bound(end)});
        }
    } else if (start != 0) {
        addIndexedTimeCondition(condition, "start_ts >= ?", {earliestStart(bound(start))}, &endsAfterStart,
                                {bound(start)});
    } else if (end != 0) {
        // A range of the start index as it is.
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
        // Files that start together in the order they were stored, as the
        // sort of a whole-table scan gave them; the start index alone would
        // order them by their ends.
        condition.where += " ORDER BY start_ts ASC, id ASC";
    }
    return condition;
}
