/*
 * Turns a query's time window and user filter into one tshark display filter.
 */
#include "index/capturequery.h"

#include "core/timetext.h"

std::string CaptureQuery::tsharkDisplayFilter() const {
    std::vector<std::string> parts;
    if (start_ts_ != 0) {
        parts.push_back("( frame.time_epoch >= " + nanosecondsToString(start_ts_) + " )");
    }
    if (end_ts_ != 0) {
        parts.push_back("( frame.time_epoch <= " + nanosecondsToString(end_ts_) + " )");
    }
    // The parentheses keep a filter such as "tcp || udp" a single operand of the joining &&.
    if (!tshark_filter_.empty()) {
        parts.push_back("(" + tshark_filter_ + ")");
    }
    std::string filter;
    for (const std::string& part : parts) {
        filter += (filter.empty() ? "" : " && ") + part;
    }
    return filter;
}
