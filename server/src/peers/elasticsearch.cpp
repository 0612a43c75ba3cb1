/*
 * Builds Elasticsearch URLs and JSON queries and sends them with libcurl, one easy handle per
 * request. A public call first fills a Request with its URL, time-out and the answers it accepts,
 * and checks the lengths before a handle exists. prepare then sets the common options, the call
 * adds its HTTP method and any body, and perform sends it and turns transport result and status
 * into one bool. The time-outs are the only state the calls share; they are kept behind a mutex
 * and copied out for use.
 */
#include "peers/elasticsearch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// Addresses and bodies are refused beyond this many characters.
constexpr size_t kMaxText = 1023;
// Longer credentials are cut, not refused; the limit counts user, colon and password together.
constexpr size_t kMaxCredentials = 63;

// A function-local static is built on first use, and thread-safely, so the order in which source
// files initialise their globals does not matter.
std::mutex& timeoutsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference: the caller must hold timeoutsMutex for as long as it uses it.
ElasticTimeouts& currentTimeouts() {
    static ElasticTimeouts timeouts;
    return timeouts;
}

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

// curl_slist_append returns the head of the list, which is the old pointer once the list has an
// entry. Ownership is therefore released before reset; otherwise reset would free the list it has
// just taken over. When the append fails, the list stays as it was, without the new header.
void appendHeader(HeaderList& headers, const char* header) {
    curl_slist* extended = curl_slist_append(headers.get(), header);
    if (extended) {
        headers.release();
        headers.reset(extended);
    }
}

// Compares lower case only; a base shorter than five characters simply does not match.
bool isHttps(const std::string& base) { return base.compare(0, 5, "https") == 0; }

// One path segment as RFC 3986 allows it; "." and ".." are encoded too, so
// the segment can neither add nor remove path levels.
std::string pathSegment(const std::string& text) {
    // "/", "?", "#" and "%" are absent, so they are escaped and cannot end the segment or pass for
    // an escape: "a/b" becomes "a%2Fb".
    static const std::string kKept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@";
    // Only a segment made up entirely of one or two dots is special: ".." becomes "%2E%2E", while
    // "a..b" stays as it is.
    const bool dotsOnly = text == "." || text == "..";
    std::string segment;
    for (unsigned char c : text) {
        if (!dotsOnly && kKept.find(static_cast<char>(c)) != std::string::npos) {
            segment += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating NUL. The byte must be
            // unsigned, since a negative value would print as more than two digits.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            segment += escaped;
        }
    }
    return segment;
}

// The content of a JSON string: quotation mark, reverse solidus and control
// characters escaped, everything else as it is.
std::string jsonStringContent(const std::string& text) {
    std::string content;
    // Unsigned, so that UTF-8 bytes from 0x80 up reach the plain copy; as negative values they
    // would pass the test for control characters below.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            content += "\\\"";
            break;
        case '\\':
            content += "\\\\";
            break;
        case '\b':
            content += "\\b";
            break;
        case '\f':
            content += "\\f";
            break;
        case '\n':
            content += "\\n";
            break;
        case '\r':
            content += "\\r";
            break;
        case '\t':
            content += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[7];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                content += escaped;
            } else {
                content += static_cast<char>(c);
            }
        }
    }
    return content;
}

// The query body for the selection; none when it selects nothing.
std::optional<std::string> deleteByQueryBody(const ElasticSelection& selection) {
    // A bound without its partner is not used: the selection then counts as the interface alone,
    // or as nothing when there is no interface name either.
    const bool bounds = selection.lowerBound && selection.upperBound;
    if (bounds && selection.interfaceName) {
        return "{\"query\": {\"bool\": {\"must\": {\"term\": {\"INTERFACE\": \"" +
               jsonStringContent(*selection.interfaceName) +
               "\"}},\"filter\": {\"range\": {\"@timestamp\":{\"gte\": \"" + jsonStringContent(*selection.lowerBound) +
               "\",\"lte\": \"" + jsonStringContent(*selection.upperBound) + "\"}}}}}}";
    }
    if (bounds) {
        return "{\"query\": {\"range\" : {\"@timestamp\" : {\"gte\": \"" + jsonStringContent(*selection.lowerBound) +
               "\",\"lte\": \"" + jsonStringContent(*selection.upperBound) + "\"}}}}";
    }
    if (selection.interfaceName) {
        return "{ \"query\": { \"match\": { \"INTERFACE\": \"" + jsonStringContent(*selection.interfaceName) +
               "\" }}}";
    }
    return std::nullopt;
}

// How an HTTP status is judged once an answer has arrived; a transport failure is false under each
// of them.
enum class Acceptance { AnyAnswer, Success, SuccessOrNotFound };

struct Request {
    std::string url;
    std::chrono::milliseconds timeout;
    Acceptance acceptance;
};

bool accepted(long status, Acceptance acceptance) {
    switch (acceptance) {
    case Acceptance::AnyAnswer:
        return true;
    case Acceptance::SuccessOrNotFound:
        if (status == 404) {
            return true;
        }
        // Not found was the only extra case; other statuses are judged by the 2xx range, so 409 is
        // refused here too.
        [[fallthrough]];
    case Acceptance::Success:
        return status >= 200 && status < 300;
    }
    return false;
}

// A handle with the options every request shares; null when none can be
// made.
EasyHandle prepare(const ElasticCredential& user, const ElasticCredential& password, const Request& request) {
    EasyHandle handle(curl_easy_init());
    if (!handle) {
        return handle;
    }
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Addresses may come from a request: nothing but HTTP is spoken, and
    // no redirection is followed.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this libcurl may use signals to time out name lookups, which does not work in a
    // program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(elasticTimeouts().connect.count()));
    // Limits the whole transfer, connecting included: with the defaults a deletion has 30 seconds
    // in all, of which at most 5 may go into connecting.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    // One non-empty text is enough; the other side is then sent empty, so a password alone becomes
    // ":password".
    if ((user && !user->empty()) || (password && !password->empty())) {
        std::string credentials = user.value_or("") + ":" + password.value_or("");
        credentials.resize(std::min(credentials.size(), kMaxCredentials));
        // libcurl copies string options such as this one and the URL, so the local text may go out
        // of scope before the request is sent.
        curl_easy_setopt(curl, CURLOPT_USERPWD, credentials.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    return handle;
}

bool perform(CURL* curl, Acceptance acceptance) {
    // An HTTP error status is still CURLE_OK, because CURLOPT_FAILONERROR is not set; that is how
    // a 404 gets as far as accepted.
    if (curl_easy_perform(curl) != CURLE_OK) {
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return accepted(status, acceptance);
}

}  // namespace

std::string elasticBaseUrl(const std::string& host, const std::string& port) {
    return std::string("http") + "://" + host + ":" + port;
}

std::string elasticBulkUrl(const std::string& host, const std::string& port) {
    return elasticBaseUrl(host, port) + "/_bulk";
}

bool elasticIsAlive(const ElasticCredential& user, const ElasticCredential& password, const std::string& base) {
    const Request request{base + "/" + "_cluster/health", elasticTimeouts().healthCheck, Acceptance::AnyAnswer};
    // With an empty base the URL would be just "/_cluster/health", so the base is tested itself
    // and not through the URL.
    if (base.empty() || request.url.size() > kMaxText) {
        return false;
    }
    EasyHandle handle = prepare(user, password, request);
    if (!handle) {
        return false;
    }
    curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
    return perform(handle.get(), request.acceptance);
}

bool elasticDeleteIndex(const ElasticCredential& user, const ElasticCredential& password, const std::string& base,
                        const std::string& index) {
    const Request request{base + "/" + pathSegment(index), elasticTimeouts().deletion,
                          Acceptance::SuccessOrNotFound};
    if (request.url.size() > kMaxText) {
        return false;
    }
    EasyHandle handle = prepare(user, password, request);
    if (!handle) {
        return false;
    }
    curl_easy_setopt(handle.get(), CURLOPT_CUSTOMREQUEST, "DELETE");
    return perform(handle.get(), request.acceptance);
}

bool elasticDeleteByQuery(const ElasticCredential& user, const ElasticCredential& password, const std::string& base,
                          const ElasticSelection& selection) {
    const Request request{base + "/" + pathSegment(selection.index.value_or("")) + "/_delete_by_query",
                          elasticTimeouts().deletion, Acceptance::Success};
    const std::optional<std::string> body = deleteByQueryBody(selection);
    // An empty optional means nothing was selected. It is tested before the size, which may only
    // be read when there is a body.
    if (request.url.size() > kMaxText || !body || body->size() > kMaxText) {
        return false;
    }
    EasyHandle handle = prepare(user, password, request);
    if (!handle) {
        return false;
    }
    // libcurl keeps only the pointer to this list, so the list must live until perform has
    // returned.
    HeaderList headers;
    appendHeader(headers, "Content-Type: application/json");
    if (isHttps(base)) {
        appendHeader(headers, "Access-Control-Allow-Origin: *");
    }
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The body is not copied either: it has to stay alive and unchanged until perform returns. The
    // explicit size spares libcurl from measuring the text itself.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    return perform(curl, request.acceptance);
}

void setElasticTimeouts(const ElasticTimeouts& timeouts) {
    std::lock_guard<std::mutex> lock(timeoutsMutex());
    currentTimeouts() = timeouts;
}

// Returns a copy made under the lock, so a request already prepared keeps its time-outs when
// others are set.
ElasticTimeouts elasticTimeouts() {
    std::lock_guard<std::mutex> lock(timeoutsMutex());
    return currentTimeouts();
}
