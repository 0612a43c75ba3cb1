#pragma once

// Capture uploads as a client makes them: a multipart form through
// libcurl's MIME interface, or a raw connection that sends the start of an
// upload and holds it open, so that a test can keep an upload in progress.

#include "http_client.h"
#include "raw_connection.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::testing {

struct UploadPart {
    std::string name;
    // The content, or the file it is read from when filePath is set.
    std::string data;
    std::optional<std::string> fileName;
    std::string filePath;
};

inline size_t appendAnswer(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// POST of the parts as multipart/form-data, in order.
inline nerivo::testing::HttpAnswer postMultipart(const std::string& url, const std::vector<UploadPart>& parts) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(handle.get()), &curl_mime_free);
    for (const UploadPart& part : parts) {
        curl_mimepart* field = curl_mime_addpart(form.get());
        curl_mime_name(field, part.name.c_str());
        if (!part.filePath.empty()) {
            curl_mime_filedata(field, part.filePath.c_str());
        } else {
            curl_mime_data(field, part.data.data(), part.data.size());
        }
        // filedata names the part after the file; the test's name (or none)
        // replaces it.
        curl_mime_filename(field, part.fileName ? part.fileName->c_str() : nullptr);
    }
    nerivo::testing::HttpAnswer answer;
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        answer.error = curl_easy_strerror(result);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

// An upload of a file part whose body is announced longer than what is
// sent: the server keeps it in progress until the connection closes or the
// body's time-out ends it.
class HeldUpload {
public:
    HeldUpload(int port, const std::string& fileName, const std::string& firstBytes) : connection_(port) {
        const std::string body = "--held\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
                                 "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + firstBytes;
        const std::string request = "POST /analyzeCapture HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: multipart/form-data; boundary=held\r\n"
                                    "Content-Length: 100000000\r\n\r\n" +
                                    body;
        if (!connection_.send(request)) {
            throw std::runtime_error("cannot send the upload's start");
        }
    }
    // Ends the upload before its body is complete.
    void abort() { connection_.close(); }
    const RawConnection& connection() const { return connection_; }

private:
    RawConnection connection_;
};

}  // namespace corvane::testing
