// GET "/getCapture": the dashboard's download of the traffic between two of
// its time texts, narrowed by its interfaces and ad-hoc filters.

#include "core/configuration.h"
#include "core/printable_text.h"
#include "download/capture_extraction.h"
#include "filters/grafana.h"
#include "filters/grafanafilter.h"
#include "http/replies.h"
#include "routes/route_areas.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Walks every query argument in order, as the dashboard may repeat them.
template <typename List, typename Collect>
List collect(const Request& request, Collect collectOne) {
    List list;
    for (const auto& [key, value] : request.argumentList) {
        // Arguments are passed on whatever their key, so collectOne gets the key to choose by; an
        // argument without a value arrives as a null pointer.
        collectOne(list, key.c_str(), value ? value->c_str() : nullptr);
    }
    return list;
}

// Checks the times first, then turns the filters into a display filter and a source list, and
// fills the query last. Each refusal returns before extractCapture is reached.
Response handleGetCapture(const Request& request) {
    const std::optional<std::string> from = request.argument("from");
    const std::optional<std::string> to = request.argument("to");
    if (!from || !to) {
        CV_LOG(LogWarning, "Bad request, timestamps not found");
        return replyHtml("Error : Missing timestamp 'from' or 'to'", 400);
    }
    const Grafana grafana;
    CV_LOG(LogNormal, "Requesting pcap between: %s and %s", printableText(*from).c_str(), printableText(*to).c_str());
    const uint64_t start = grafana.toEpochNs(*from, true);
    const uint64_t end = grafana.toEpochNs(*to, false);
    // Zero counts as a failed conversion. Equal bounds pass: 5 to 5 goes on, 6 to 5 is answered
    // with 400.
    if (start == 0 || end == 0 || start > end) {
        CV_LOG(LogWarning, "Bad request, timestamps corrupted");
        return replyHtml("Error : Bad timestamps given", 400);
    }

    CaptureQuery query;
    // Unset means var-esinterface was not sent; an empty list means it was sent but yielded no
    // interface. The fallback below depends on that difference.
    std::optional<std::vector<std::string>> interfaces;
    if (request.argument("var-esinterface")) {
        interfaces = collect<std::vector<std::string>>(request, &collectInterfaceFilters);
        CV_LOG(LogNormal, "Found %u interface filters", static_cast<unsigned>(interfaces->size()));
    }
    std::string displayFilter;
    if (request.argument("var-Filters")) {
        const auto filters = collect<std::vector<GrafanaFilter>>(request, &collectUserFilters);
        CV_LOG(LogNormal, "Found %u user filters", static_cast<unsigned>(filters.size()));
        if (!filters.empty()) {
            // An absent argument compares unequal, as does "yes": only the exact text "Yes" turns
            // this on.
            const bool bidirectional = request.argument("var-bidirectionalfilter") == std::optional<std::string>("Yes");
            try {
                displayFilter = grafana.toTsharkFilter(filters, bidirectional);
            } catch (const BadDashboardFilter& bad) {
                CV_LOG(LogWarning, "Bad request, %s", bad.what());
                return replyHtml(std::string("Error : ") + escapeHtml(bad.what()), 400);
            }
            // Interfaces already collected win over one named in the user filters, and without
            // var-esinterface that one never becomes a source. If the list is empty and
            // interfaceFilter returns "eth0", the sources become just "eth0".
            if (interfaces && interfaces->empty()) {
                const std::string interface = Grafana::interfaceFilter(filters);
                if (!interface.empty()) {
                    CV_LOG(LogNormal, "Got an interface (user) filter from Grafana, using as interface: '%s'",
                           printableText(interface).c_str());
                    interfaces->push_back(interface);
                }
            }
        }
    }
    query.setStartTs(start);
    query.setEndTs(end);
    if (!displayFilter.empty()) {
        CV_LOG(LogNormal, "Translated Grafana filters to tshark like: '%s'", printableText(displayFilter).c_str());
        query.setTsharkFilter(displayFilter);
    }
    // An unset or empty list leaves the query's sources untouched, as an empty display filter does
    // above.
    if (interfaces && !interfaces->empty()) {
        query.setSources(*interfaces);
    }
    return extractCapture(std::move(query));
}

}  // namespace

void addDownloadRoutes(RouteTable& routes) { routes.addGet("/getCapture", &handleGetCapture); }
