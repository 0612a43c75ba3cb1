#pragma once

// The dashboard's ad-hoc filters and chosen interfaces, as its download
// request carries them in its query arguments.

#include <string>
#include <vector>

struct GrafanaFilter {
    std::string key;  // e.g. "IP_SRC", "L4_DST_PORT", "INTERFACE"; case-sensitive
    std::string op;   // "=", "!=", "=~", "!~", "<", ">", ...
    std::string value;
};

// Walkers over a request's query arguments, called once per argument; false
// ends the walk (a missing key), true goes on.

// Each "var-Filters" argument, "<key>|<op>|<value>", becomes a filter: the
// key before the first '|', the op up to the second, the value all that
// follows (it may hold '|'). With one '|' its second half is op and value.
bool collectUserFilters(std::vector<GrafanaFilter>& filters, const char* key, const char* value);

// Each "var-esinterface" argument other than "" and "All".
bool collectInterfaceFilters(std::vector<std::string>& interfaces, const char* key, const char* value);
