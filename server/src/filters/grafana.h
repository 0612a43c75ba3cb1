#pragma once

// Turns the dashboard's request arguments into what a download needs: its
// time texts into nanoseconds since 1970 and its ad-hoc filters into one
// tshark display filter, by the rules file "grafana_to_tshark.yaml".
// Calendar work is in UTC. Holds no state beyond its settings, so any
// number of request threads may each use their own.

#include "filters/grafanafilter.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A filter that cannot become a part of a display filter: its operator is
// none the dashboard has, or its value does not fit its field. what() names
// both, e.g. "Bad filter value 'x' for IP_SRC".
class BadDashboardFilter : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class Grafana {
public:
    // Whole seconds since 1970; the system clock unless a test sets one.
    using Clock = std::function<int64_t()>;

    static constexpr const char* kRulesFileName = "grafana_to_tshark.yaml";

    // The rules file of the install folder, read afresh by every
    // translation.
    Grafana();
    explicit Grafana(std::string rulesFile, Clock now = {});

    // "now", "now-<n><unit>" (s m h d w M y) or epoch milliseconds, each
    // optionally followed by "/<unit>" (rounding to the start of its day,
    // week, month or year; for an end, of the next one). 0 when the text
    // cannot be read or its time lies before 1970 or beyond what 64 bits of
    // nanoseconds hold, or when an absolute time is not a decimal number;
    // one with fewer than three digits throws as epochTextToNanoseconds
    // does.
    uint64_t toEpochNs(const std::string& text, bool isStart) const;
    // Held at the ends of the range instead of wrapping; a time beyond the
    // calendar is left as it is.
    static void roundToPeriod(int64_t& seconds, const std::string& unit, bool isStart);
    static std::string tsharkOperator(const std::string& op);

    // "((A) && (B) ...)", field names in lower case, values as the
    // dashboard gave them (tshark compares text case-sensitively); empty
    // when no filter applies or the rules file cannot be read. Throws
    // BadDashboardFilter for a filter the rules compare whose operator or
    // value does not fit: a raw display filter term and a term that ignores
    // the value take any.
    std::string toTsharkFilter(const std::vector<GrafanaFilter>& filters, bool bidirectional) const;

    // The value of the first "INTERFACE" filter, or "".
    static std::string interfaceFilter(const std::vector<GrafanaFilter>& filters);

private:
    std::string rulesFile_;
    Clock now_;
};
