/*
 * Picks the dashboard's filters out of request arguments, which a caller passes as one key and
 * value at a time. Both functions append to the caller's list and return false only for a null
 * key; an argument that is not theirs is skipped with true.
 */
#include "filters/grafanafilter.h"

#include "core/configuration.h"
#include "core/printable_text.h"

#include <cstring>

bool collectUserFilters(std::vector<GrafanaFilter>& filters, const char* key, const char* value) {
    if (key == nullptr) {
        return false;
    }
    if (std::strcmp(key, "var-Filters") != 0 || value == nullptr) {
        return true;
    }
    const std::string text = value;
    const size_t first = text.find('|');
    // Operators hold no '|', values may: a pattern such as "^(6|17)$".
    const size_t second = first == std::string::npos ? first : text.find('|', first + 1);
    GrafanaFilter filter;
    if (first == std::string::npos) {
        filter = {text, text, text};
    } else {
        filter.key = text.substr(0, first);
        const size_t valueStart = second == std::string::npos ? first : second;
        filter.value = text.substr(valueStart + 1);
        filter.op = second == std::string::npos ? filter.value : text.substr(first + 1, second - first - 1);
    }
    filters.push_back(std::move(filter));
    CV_LOG(LogDebug, "Found user filter: %s", printableText(value).c_str());
    return true;
}

bool collectInterfaceFilters(std::vector<std::string>& interfaces, const char* key, const char* value) {
    if (key == nullptr) {
        return false;
    }
    // An empty value or "All" adds nothing to the list.
    if (std::strcmp(key, "var-esinterface") != 0 || value == nullptr || *value == '\0' ||
        std::strcmp(value, "All") == 0) {
        return true;
    }
    interfaces.emplace_back(value);
    CV_LOG(LogDebug, "Found interface filter: %s", printableText(value).c_str());
    return true;
}
