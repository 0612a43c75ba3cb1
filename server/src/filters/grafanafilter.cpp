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
    const size_t last = text.rfind('|');
    GrafanaFilter filter;
    if (first == std::string::npos) {
        filter = {text, text, text};
    } else {
        filter.key = text.substr(0, first);
        filter.value = text.substr(last + 1);
        filter.op = first == last ? filter.value : text.substr(first + 1, last - first - 1);
    }
    filters.push_back(std::move(filter));
    CV_LOG(LogDebug, "Found user filter: %s", printableText(value).c_str());
    return true;
}

bool collectInterfaceFilters(std::vector<std::string>& interfaces, const char* key, const char* value) {
    if (key == nullptr) {
        return false;
    }
    if (std::strcmp(key, "var-esinterface") != 0 || value == nullptr || *value == '\0' ||
        std::strcmp(value, "All") == 0) {
        return true;
    }
    interfaces.emplace_back(value);
    CV_LOG(LogDebug, "Found interface filter: %s", printableText(value).c_str());
    return true;
}
