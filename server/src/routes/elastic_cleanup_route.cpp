// The dashboard's clean-up of the traffic the analyser stored in
// Elasticsearch: a whole index, every index of the suite, or the documents
// of a time range or a source. The server sends the deletions itself, so
// they go only to an Elasticsearch its configuration names.

#include "core/configuration.h"
#include "core/utils.h"
#include "http/replies.h"
#include "peers/elasticsearch.h"
#include "requests/elasticaddress.h"
#include "routes/query_arguments.h"
#include "routes/route_areas.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ElasticAddress {
    std::string scheme;
    std::string host;
    std::string port;

    bool operator==(const ElasticAddress& other) const {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

// "http://<host>:<port>" or "https://<host>:<port>" and nothing more.
std::optional<ElasticAddress> parseElasticAddress(const std::string& address) {
    for (const char* scheme : {"http", "https"}) {
        const std::string prefix = std::string(scheme) + "://";
        if (address.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string rest = address.substr(prefix.size());
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos) {
            return std::nullopt;
        }
        ElasticAddress parsed{scheme, rest.substr(0, colon), rest.substr(colon + 1)};
        if (!isPlainHost(parsed.host) || !isDecimalPort(parsed.port)) {
            return std::nullopt;
        }
        return parsed;
    }
    return std::nullopt;
}

// Only a server the configuration names, scheme, host and port alike. Any
// other, a loopback port among them, could be a listener of anyone's
// choosing; the address a capture or upload request named is a client's
// choice too, so it does not count.
bool isKnownElasticAddress(const ElasticAddress& address) {
    const std::vector<std::string> configured = Configuration::instance().getElasticsearchAddresses();
    return std::any_of(configured.begin(), configured.end(), [&](const std::string& text) {
        const std::optional<ElasticAddress> known = parseElasticAddress(text);
        return known && *known == address;
    });
}

// One index by its own name: no pattern, list or system name that would
// widen a deletion beyond it.
bool isSingleIndexName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.front() == '_' || name.front() == '-') {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || std::strchr("*?,\\/\"<>|#:", c) != nullptr;
    });
}

bool deleteIndex(const std::string& base, const std::string& index) {
    return elasticDeleteIndex(std::nullopt, std::nullopt, base, index);
}

Response cleanupElasticsearch(const Request& request) {
    const std::optional<std::string> base = request.argument("es_addr");
    if (!base) {
        CV_LOG(LogNormal, "Bad request, missing Elastic address");
        return replyText("Unable to perform Elasticsearch cleanup without an address", 400);
    }
    const std::optional<ElasticAddress> address = parseElasticAddress(*base);
    if (!address || !isKnownElasticAddress(*address)) {
        CV_LOG(LogWarning, "Refused Elasticsearch cleanup at '%s'", printableText(*base).c_str());
        return replyText("Error : es_addr is not a known Elasticsearch address", 400);
    }
    const std::optional<std::string> esIndex = request.argument("es_index");
    const std::optional<std::string> start = request.argument("start_ts");
    const std::optional<std::string> end = request.argument("end_ts");
    const std::optional<std::string> source = request.argument("source");
    if (esIndex && !isSingleIndexName(*esIndex)) {
        CV_LOG(LogWarning, "Refused Elasticsearch cleanup of index '%s'", printableText(*esIndex).c_str());
        return replyText("Error : es_index is not the name of one index", 400);
    }
    // One bound alone selects no range: without an index or a source it
    // would fall through to deleting every index of the suite.
    if (!esIndex && !source && (start.has_value() != end.has_value())) {
        CV_LOG(LogWarning, "Refused Elasticsearch cleanup: only one of start_ts and end_ts given");
        return replyText("Error : start_ts and end_ts must be given together", 400);
    }
    bool done = false;
    if ((start && end) || source) {
        CV_LOG(LogNormal, "Flushing %s inidex for %s with some more filters...", logArgument(esIndex).c_str(),
               printableText(*base).c_str());
        const ElasticSelection selection{esIndex ? esIndex : std::optional<std::string>("ambrel*"), start, end,
                                         source};
        done = elasticDeleteByQuery(std::nullopt, std::nullopt, *base, selection);
    } else if (esIndex) {
        if (start || end) {
            CV_LOG(LogWarning, "Internal error, unhandled situation for cleanup datasource ");
            return replyText("Internal Server Error while cleaning up Datasource", 500);
        }
        CV_LOG(LogNormal, "Flushing %s index for elasticsearch at: '%s'", printableText(*esIndex).c_str(),
               printableText(*base).c_str());
        done = deleteIndex(*base, *esIndex);
    } else {
        CV_LOG(LogNormal, "Flushing ALL indexes for elasticsearch at: '%s'", printableText(*base).c_str());
        done = deleteIndex(*base, "ambrel*");
    }
    if (!done) {
        CV_LOG(LogWarning, "Unable to flush %s", printableText(*base).c_str());
        return replyText(
            "Unable to perform Datasource cleanup. Something failed. Please check your Datasource address and your "
            "connection",
            503);
    }
    return replyText("Correctly performed Datasource cleanup", 200);
}

}  // namespace

void addElasticCleanupRoute(RouteTable& routes) { routes.addGet("/cleanupElasticsearch", &cleanupElasticsearch); }
