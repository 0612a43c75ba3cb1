#pragma once

// A small blocking HTTP client over libcurl for tests: one request, the
// whole answer.

#include <map>
#include <string>

namespace nerivo::testing {

struct HttpAnswer {
    // 0 when no HTTP answer came (refused, reset); error then says why.
    long status = 0;
    std::string body;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    std::string error;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    // Send the body chunked, without a length.
    bool chunked = false;
    // Local address to send from (e.g. "127.0.0.2"); "" for the default.
    std::string fromAddress;
    // Ask with "Expect: 100-continue" and send the body only when the server
    // lets it: a refusal then arrives before any byte of the body, as it does
    // for browsers and curl, instead of racing the reset of a closed socket.
    bool waitForContinue = false;
    long timeoutSeconds = 30;
};

HttpAnswer httpRequest(const HttpRequest& request);
HttpAnswer httpGet(const std::string& url);
HttpAnswer httpPost(const std::string& url, const std::string& body);

}  // namespace nerivo::testing
