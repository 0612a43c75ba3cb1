/*
 * Translates the dashboard's time texts into epoch nanoseconds and its filter list into one tshark
 * display filter. For a relative time, toEpochNs() takes the offset from the clock, has
 * roundToPeriod() move the result, and checks the range last. toTsharkFilter() loads the rules,
 * finds the first section that holds each filter's key, and lets that section's rule decide how
 * the term is written. Compared values go through displayFilterValue(), patterns through
 * tsharkString(), and a misfit ends the whole translation with BadDashboardFilter.
 */
#include "filters/grafana.h"

#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/timetext.h"
#include "core/utils.h"
#include "filters/filter_values.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

namespace {

constexpr int64_t kDay = 86400;

// The rules file's sections, in the order a filter key is looked up.
enum class Rule { FieldValueBidirectional, FieldValue, Field, Value, TcpOrUdp, Ipv4OrIpv6 };
struct Section {
    const char* name;
    Rule rule;
};
// The first section holding the key wins, so the bidirectional one must stay ahead of
// apply_field_value: a key listed in both would otherwise never reach it. Each name here must also
// be present in the rules file, or toTsharkFilter() rejects the file.
constexpr Section kLookupOrder[] = {
    {"apply_field_value_bidirectional", Rule::FieldValueBidirectional},
    {"apply_field_value", Rule::FieldValue},
    {"apply_field", Rule::Field},
    {"apply_value", Rule::Value},
    {"tcp_or_udp", Rule::TcpOrUdp},
    {"ipv4_or_ipv6", Rule::Ipv4OrIpv6},
};

// None for a time beyond the calendar's years.
std::optional<std::tm> utcFields(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    // gmtime_r fills the caller's struct, where gmtime would share one static buffer between the
    // request threads.
    if (::gmtime_r(&time, &fields) == nullptr) {
        return std::nullopt;
    }
    return fields;
}

// a + b held at the ends of the range instead of wrapping.
int64_t saturatedAdd(int64_t a, int64_t b) {
    int64_t sum;
    // A sum overflows only when both numbers have the same sign, so the sign of b tells which end
    // was passed.
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

bool isRegexOperator(const std::string& op) { return op == "=~" || op == "!~"; }

bool isComparisonOperator(const std::string& op) {
    static const char* const kOperators[] = {"=", "!=", "<", ">", "<=", ">=", "=~", "!~"};
    return std::find(std::begin(kOperators), std::end(kOperators), op) != std::end(kOperators);
}

[[noreturn]] void refuse(const char* what, const std::string& text, const GrafanaFilter& filter) {
    throw BadDashboardFilter(std::string("Bad filter ") + what + " '" + printableText(text) + "' for " +
                             printableText(filter.key));
}

// field op value, the value checked against the field's kind. A pattern
// stays a pattern: tshark's "matches", on the field's text for numbers,
// addresses and MACs, which tshark would match as bytes or not at all. Like
// tshark's "!=", "!~" asks for the field to be there: its text does not
// match.
std::string comparison(const std::string& field, const GrafanaFilter& filter, const FieldValues& values) {
    // tsharkOperator() hands on operators it does not know, so this check has to come before the
    // operator is pasted into the filter.
    if (!isComparisonOperator(filter.op)) {
        refuse("operator", filter.op, filter);
    }
    if (!isRegexOperator(filter.op)) {
        const std::optional<std::string> value = displayFilterValue(values, filter.value);
        if (!value) {
            refuse("value", filter.value, filter);
        }
        return field + Grafana::tsharkOperator(filter.op) + *value;
    }
    // For ip.ttl =~ ^6 this writes string(ip.ttl) matches "^6"; with !~ it becomes (ip.ttl &&
    // !(string(ip.ttl) matches "^6")). Text and Word fields are matched directly.
    const bool asText = values.kind == ValueKind::Number || values.kind == ValueKind::Address ||
                        values.kind == ValueKind::Mac;
    const std::string test = (asText ? "string(" + field + ")" : field) + " matches " + tsharkString(filter.value);
    return filter.op == "=~" ? test : "(" + field + " && !(" + test + "))";
}

// L4_DST_PORT = 443 becomes tcp.dstport==443||udp.dstport==443, or tcp.port==443||udp.port==443
// when both directions count. The direction comes from the filter's key, not from the rules file.
std::string portTerm(const GrafanaFilter& filter, bool bidirectional) {
    const char* direction = filter.key == "L4_SRC_PORT" ? "src" : filter.key == "L4_DST_PORT" ? "dst" : nullptr;
    if (direction == nullptr) {
        return "";
    }
    const std::string field = bidirectional ? "port" : std::string(direction) + "port";
    return comparison("tcp." + field, filter, kPortValues) + "||" + comparison("udp." + field, filter, kPortValues);
}

std::string addressTerm(const GrafanaFilter& filter, bool bidirectional) {
    const char* direction = filter.key == "IP_SRC" ? "src" : filter.key == "IP_DST" ? "dst" : nullptr;
    if (direction == nullptr) {
        return "";
    }
    const std::string suffix = std::string(".") + (bidirectional ? "addr" : direction);
    // A pattern names no protocol: it is matched against the address text
    // of either.
    if (isRegexOperator(filter.op)) {
        return comparison("ip" + suffix, filter, {ValueKind::Address}) + "||" +
               comparison("ipv6" + suffix, filter, {ValueKind::Address});
    }
    // The value decides between the ip and ipv6 fields. A misfit must be refused here, before
    // comparison() could do it, because the protocol pointer is joined to the suffix below and
    // must not be null.
    const char* protocol = addressProtocol(filter.value);
    if (protocol == nullptr) {
        refuse("value", filter.value, filter);
    }
    return comparison(protocol + suffix, filter, {ValueKind::Address});
}

// Field names of the rules file as tshark spells them; the file may write
// them in any case.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

Grafana::Grafana() : Grafana(Configuration::instance().getFilterRulesPath()) {}

Grafana::Grafana(std::string rulesFile, Clock now) : rulesFile_(std::move(rulesFile)), now_(std::move(now)) {
    // Calling an empty std::function would throw, so the default argument is replaced by the
    // system clock here.
    if (!now_) {
        now_ = [] { return static_cast<int64_t>(std::time(nullptr)); };
    }
}

// The first '/' splits off the rounding unit and the first '-' the offset. With the clock at
// 1700000000, "now-1h" gives 1699996400 seconds, returned as nanoseconds. Callers cannot tell a
// refused text from the epoch itself, as both are 0.
uint64_t Grafana::toEpochNs(const std::string& text, bool isStart) const {
    CV_LOG(LogNormal, "Translating Dashboard Timestamp to time-epoch: '%s'  (is start_ts: %d)",
           printableText(text).c_str(),
           isStart ? 1 : 0);
    const size_t slash = text.find('/');
    const std::string part = text.substr(0, slash);
    const size_t dash = text.find('-');
    int64_t seconds = 0;
    if (dash == std::string::npos) {
        if (part != "now") {
            if (!std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
                CV_LOG(LogWarning, "Dashboard time is not a number of milliseconds");
                return 0;
            }
            // Milliseconds below one second have no seconds digits: "250" is
            // 0.250 s, not an error.
            return epochTextToNanoseconds(part.size() == 3 ? "0" + part : part, 3);
        }
        seconds = now_();
    } else {
        const std::string base = part.substr(0, dash);
        // Throws std::out_of_range when the '-' lies in the rounding unit.
        const std::string offset = part.substr(dash + 1);
        if (base != "now" || offset.empty()) {
            return 0;
        }
        // The last character is the unit, the rest the count. strtoll gives 0 when there are no
        // digits, so "now-h" means now, and it holds a huge count at the 64-bit limit, which the
        // checks below then refuse.
        const int64_t count = std::strtoll(offset.substr(0, offset.size() - 1).c_str(), nullptr, 10);
        seconds = now_();
        const std::optional<std::tm> fields = utcFields(seconds);
        if (!fields) {
            return 0;
        }
        const std::tm& today = *fields;
        const int year = today.tm_year + 1900;
        int64_t unitSeconds = 0;
        switch (offset.back()) {
            case 's': unitSeconds = 1; break;
            case 'm': unitSeconds = 60; break;
            case 'h': unitSeconds = 3600; break;
            case 'd': unitSeconds = kDay; break;
            case 'w': unitSeconds = 7 * kDay; break;
            case 'M':
                // tm_mon counts from 0 and daysInMonth() from 1, so passing tm_mon unchanged names
                // the previous month; January needs December of the year before. That one length
                // serves the whole count: in March 2023, "now-2M" goes back 2 * 28 = 56 days.
                unitSeconds = kDay * (today.tm_mon == 0 ? daysInMonth(year - 1, 12) : daysInMonth(year, today.tm_mon));
                break;
            case 'y': unitSeconds = kDay * daysInYear(year); break;
            default: return 0;
        }
        int64_t back;
        // The subtraction runs only if the product did not overflow, so seconds never takes in a
        // wrapped offset.
        if (__builtin_mul_overflow(count, unitSeconds, &back) || __builtin_sub_overflow(seconds, back, &seconds)) {
            CV_LOG(LogWarning, "Dashboard time beyond the range refused");
            return 0;
        }
    }
    // Rounding follows the offset: "now-1d/d" is the start of yesterday in UTC, or for an end the
    // start of today.
    if (slash != std::string::npos) {
        roundToPeriod(seconds, text.substr(slash + 1), isStart);
    }
    // Before 1970 or beyond what nanoseconds hold in 64 bits (a rounding
    // held at the range's end lands here too): no capture lies there.
    constexpr int64_t kLastSecond = static_cast<int64_t>(std::numeric_limits<uint64_t>::max() / 1000000000u);
    // The limit is 18446744073 seconds. Checking it, and the sign, before the cast keeps the
    // multiplication below from wrapping.
    if (seconds < 0 || seconds > kLastSecond) {
        CV_LOG(LogWarning, "Dashboard time beyond the range refused");
        return 0;
    }
    return static_cast<uint64_t>(seconds) * 1000000000u;
}

// With 1700000000 (22:13:20 UTC) and "d", 80000 seconds of the day have elapsed: a start becomes
// 1699920000, an end 1700006400. An end already on a boundary still moves one full period on.
void Grafana::roundToPeriod(int64_t& seconds, const std::string& unit, bool isStart) {
    if (unit == "now" || unit.empty() || seconds == 0) {
        return;
    }
    const std::optional<std::tm> fields = utcFields(seconds);
    if (!fields) {
        return;  // beyond the calendar: refused by the caller's range check
    }
    const std::tm& at = *fields;
    const int year = at.tm_year + 1900;
    const int64_t ofDay = at.tm_hour * 3600 + at.tm_min * 60 + at.tm_sec;
    int64_t period = 0;
    int64_t elapsed = 0;
    // Only the last character counts, and a unit without a case here, such as 'h', leaves the time
    // unrounded.
    switch (unit.back()) {
        case 'M':
            period = daysInMonth(year, at.tm_mon + 1) * kDay;
            elapsed = (at.tm_mday - 1) * kDay + ofDay;
            break;
        case 'd':
            period = kDay;
            elapsed = ofDay;
            break;
        case 'w':
            period = 7 * kDay;
            // tm_wday counts from Sunday as 0; the shift makes Monday 0 and Sunday 6, so weeks
            // begin on Monday.
            elapsed = ((at.tm_wday + 6) % 7) * kDay + ofDay;
            break;
        case 'y':
            period = daysInYear(year) * kDay;
            elapsed = at.tm_yday * kDay + ofDay;
            break;
        default:
            return;
    }
    seconds = saturatedAdd(saturatedAdd(seconds, -elapsed), isStart ? 0 : period);
}

std::string Grafana::tsharkOperator(const std::string& op) {
    if (op == "=" || op == "=~") {
        return "==";
    }
    if (op == "!~") {
        return "!=";
    }
    return op;
}

std::string Grafana::toTsharkFilter(const std::vector<GrafanaFilter>& filters, bool bidirectional) const {
    if (filters.empty()) {
        return "";
    }
    YAML::Node rules;
    try {
        rules = YAML::LoadFile(rulesFile_);
    } catch (const YAML::Exception&) {
        CV_LOG(LogError, "Unable to load filters file at: %s", rulesFile_.c_str());
        return "";
    }
    const bool complete = rules.IsMap() && std::all_of(std::begin(kLookupOrder), std::end(kLookupOrder),
                                                       [&](const Section& section) { return bool(rules[section.name]); });
    if (!complete) {
        CV_LOG(LogError, "Unable to load filters file at: %s. The file is corrupted", rulesFile_.c_str());
        return "";
    }

    std::string result;
    for (const GrafanaFilter& filter : filters) {
        const Section* found = nullptr;
        std::string text;
        for (const Section& section : kLookupOrder) {
            // A one-way request skips this section, so its key can still be found under a later
            // one.
            if (section.rule == Rule::FieldValueBidirectional && !bidirectional) {
                continue;
            }
            const YAML::Node entry = rules[section.name][filter.key];
            if (entry) {
                found = &section;
                text = lowerCase(entry.as<std::string>());
                break;
            }
        }
        // A key without a rule adds no term; the other filters still apply.
        if (found == nullptr) {
            continue;
        }
        std::string body;
        switch (found->rule) {
            case Rule::FieldValueBidirectional:
            case Rule::FieldValue: body = comparison(text, filter, valuesOfField(text)); break;
            case Rule::Field: body = text; break;
            // Written in tshark's own syntax, so handed on as it is: a
            // value inside keeps its case, a filter tshark rejects is
            // refused with tshark's reason.
            case Rule::Value: body = filter.value; break;
            case Rule::TcpOrUdp: body = portTerm(filter, bidirectional); break;
            case Rule::Ipv4OrIpv6: body = addressTerm(filter, bidirectional); break;
        }
        // The first term also opens the outer parenthesis that the return closes. Each term has
        // its own pair, so that a "||" inside it does not reach across the "&&".
        result += (result.empty() ? "((" : " && (") + body + ")";
    }
    if (result.empty()) {
        return "";
    }
    return result + ")";
}

// Works without the rules file and ignores the filter's operator.
std::string Grafana::interfaceFilter(const std::vector<GrafanaFilter>& filters) {
    for (const GrafanaFilter& filter : filters) {
        if (filter.key == "INTERFACE") {
            return filter.value;
        }
    }
    return "";
}
