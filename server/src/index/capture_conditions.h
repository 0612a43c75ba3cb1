#pragma once

// The selection of capture rows that a query stands for: the text after
// "WHERE" and the values of its placeholders, in order.

#include "index/capturequery.h"
#include "index/sql_types.h"

#include <string>

enum class CapturePurpose {
    // A window of traffic: every file that overlaps it.
    Download,
    // Files to remove: those whose start or end lies in the window, so a file
    // that began before it and runs past it is kept.
    Cleanup,
};

struct SqlCondition {
    // Empty when the query has no condition; otherwise ordered by start_ts,
    // then by id.
    std::string where;
    SqlValues values;
};

SqlCondition captureConditions(const CaptureQuery& query, CapturePurpose purpose);
