/*
 * Performs one blocking HTTP exchange through a fresh libcurl handle and gathers the outcome in an
 * HttpAnswer. httpGet and httpPost only fill in a request; httpRequest turns its fields into curl
 * options and runs the transfer. During that run curl calls back into the collect functions, which
 * append to the answer, and into sendBody, which feeds a chunked upload. Failures come back in the
 * answer's error text rather than as exceptions.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace nerivo::testing {

namespace {

// Read position in a body that is borrowed, so the request must outlive the transfer.
struct Upload {
    const std::string* body;
    size_t sent = 0;
};

// Curl may deliver the body in several pieces, hence the append. Returning anything but the full
// byte count would abort the transfer.
size_t collectBody(char* data, size_t size, size_t count, void* closure) {
    static_cast<std::string*>(closure)->append(data, size * count);
    return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* closure) {
    const std::string line(data, size * count);
    // The status line "HTTP/1.1 200 OK" and the blank line that ends the headers hold no colon and
    // are skipped. "Content-Type: text/plain\r\n" is stored as "content-type" with "text/plain"; a
    // repeated name keeps its last value.
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of("\r\n") + 1);
        (*static_cast<std::map<std::string, std::string>*>(closure))[name] = value;
    }
    return size * count;
}

// Returning 0 tells curl the body is complete. With a 65536-byte buffer, a 100000-byte body goes
// out as 65536, then 34464, then 0.
size_t sendBody(char* buffer, size_t size, size_t count, void* closure) {
    auto* upload = static_cast<Upload*>(closure);
    const size_t piece = std::min(size * count, upload->body->size() - upload->sent);
    std::memcpy(buffer, upload->body->data() + upload->sent, piece);
    upload->sent += piece;
    return piece;
}

}  // namespace

HttpAnswer httpRequest(const HttpRequest& request) {
    HttpAnswer answer;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    Upload upload{&request.body};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Paths go out as written, dot segments included.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer.headers);
    if (!request.fromAddress.empty()) {
        curl_easy_setopt(handle, CURLOPT_INTERFACE, request.fromAddress.c_str());
    }
    if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        if (request.chunked) {
            // append returns the head of the same list, so release must give up ownership first;
            // otherwise reset would free the list it is about to hold.
            headers.reset(curl_slist_append(headers.release(), "Transfer-Encoding: chunked"));
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, &sendBody);
            curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
        } else {
            // Curl keeps this pointer without copying the body. The explicit size lets the body
            // contain zero bytes.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    } else if (request.method != "GET") {
        // This changes only the verb; the request's body is not sent for such methods.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.waitForContinue) {
        headers.reset(curl_slist_append(headers.release(), "Expect: 100-continue"));
        // Curl by default sends the body after a short wait even without a go-ahead. Stretching
        // that wait to the whole request timeout keeps the body back until the server answers.
        curl_easy_setopt(handle, CURLOPT_EXPECT_100_TIMEOUT_MS, request.timeoutSeconds * 1000L);
    } else {
        // Large bodies are sent at once instead of after a 100-continue wait.
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        answer.error = curl_easy_strerror(result);
    }
    // A transfer that breaks off after the status line, for example by a timeout in the body,
    // leaves both a status and an error.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

HttpAnswer httpGet(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return httpRequest(request);
}

HttpAnswer httpPost(const std::string& url, const std::string& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    return httpRequest(request);
}

}  // namespace nerivo::testing
