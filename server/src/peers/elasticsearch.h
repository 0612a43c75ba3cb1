#pragma once

// The server's few requests to Elasticsearch: is it there, delete an index,
// delete the documents of a time range or an interface. Each call makes one
// synchronous request with a handle of its own, so any thread may call;
// failures are reported only through the result.
//
// Deletions count as done only when Elasticsearch says so (a 2xx answer; for
// an index also 404, nothing to delete). The health check counts any answer.
// Every request gives up after its time-out.

#include <chrono>
#include <optional>
#include <string>

// "http://<host>:<port>", the texts as they are.
std::string elasticBaseUrl(const std::string& host, const std::string& port);
// The base address followed by "/_bulk".
std::string elasticBulkUrl(const std::string& host, const std::string& port);

// Which documents a delete-by-query removes. A text that is present counts
// as given, even when empty.
struct ElasticSelection {
    std::optional<std::string> index;
    std::optional<std::string> lowerBound;
    std::optional<std::string> upperBound;
    std::optional<std::string> interfaceName;
};

// user and password: basic authentication when either is a non-empty text.
// base: an address as elasticBaseUrl makes it, without a trailing "/"; an
// https address is verified (certificate and host name).
using ElasticCredential = std::optional<std::string>;

// GET <base>/_cluster/health answered at all.
bool elasticIsAlive(const ElasticCredential& user, const ElasticCredential& password, const std::string& base);
// DELETE <base>/<index>, the index as one path segment.
bool elasticDeleteIndex(const ElasticCredential& user, const ElasticCredential& password, const std::string& base,
                        const std::string& index);
// POST <base>/<index>/_delete_by_query with a JSON query: both bounds and
// the interface, both bounds, or the interface alone. Neither bounds nor an
// interface: false without a request.
bool elasticDeleteByQuery(const ElasticCredential& user, const ElasticCredential& password, const std::string& base,
                          const ElasticSelection& selection);

// How long a request may take; tests shorten them.
struct ElasticTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds healthCheck{5000};
    std::chrono::milliseconds deletion{30000};
};
void setElasticTimeouts(const ElasticTimeouts& timeouts);
ElasticTimeouts elasticTimeouts();
