#pragma once

// A loopback HTTP peer in place of Elasticsearch: it records each request
// (method, raw path, headers, body) and answers with the status chosen for
// its path (200 by default) and a small JSON body. With a key and
// certificate it speaks HTTPS.

#include <microhttpd.h>

#include <netinet/in.h>
#include <arpa/inet.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::testing {

class ElasticStandin {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        bool hasHeader(const std::string& name) const { return headers.count(name) != 0; }
    };
    struct Tls {
        const char* key;
        const char* certificate;
    };

    explicit ElasticStandin(const Tls* tls = nullptr) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION;
        if (tls) {
            flags |= MHD_USE_TLS;
        }
        std::vector<MHD_OptionItem> options = {
            {MHD_OPTION_SOCK_ADDR, 0, &address},
            {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&ElasticStandin::keepEscaped), nullptr},
            {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&ElasticStandin::completed), nullptr},
        };
        if (tls) {
            options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls->key)});
            options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(tls->certificate)});
        }
        options.push_back({MHD_OPTION_END, 0, nullptr});
        daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &ElasticStandin::handle, this, MHD_OPTION_ARRAY,
                                   options.data(), MHD_OPTION_END);
        if (!daemon_) {
            throw std::runtime_error("the Elasticsearch stand-in could not start");
        }
        port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
        scheme_ = tls ? "https" : "http";
    }
    ~ElasticStandin() { MHD_stop_daemon(daemon_); }
    ElasticStandin(const ElasticStandin&) = delete;
    ElasticStandin& operator=(const ElasticStandin&) = delete;

    std::string base() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
    void answer(const std::string& path, unsigned int status) {
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_[path] = status;
    }
    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    static size_t keepEscaped(void*, MHD_Connection*, char* text) { return std::strlen(text); }

    static MHD_Result collectHeader(void* target, MHD_ValueKind, const char* key, const char* value) {
        std::string name = key;
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        (*static_cast<std::map<std::string, std::string>*>(target))[name] = value ? value : "";
        return MHD_YES;
    }

    static MHD_Result handle(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* upload, size_t* uploadSize, void** state) {
        auto* standin = static_cast<ElasticStandin*>(self);
        if (!*state) {
            auto request = std::make_unique<Request>();
            request->method = method;
            request->path = url;
            MHD_get_connection_values(connection, MHD_HEADER_KIND, &ElasticStandin::collectHeader,
                                      &request->headers);
            *state = request.release();
            return MHD_YES;
        }
        auto* request = static_cast<Request*>(*state);
        if (*uploadSize != 0) {
            request->body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        unsigned int status = 200;
        {
            std::lock_guard<std::mutex> lock(standin->mutex_);
            standin->requests_.push_back(*request);
            auto chosen = standin->statuses_.find(request->path);
            if (chosen != standin->statuses_.end()) {
                status = chosen->second;
            }
        }
        static const char kBody[] = "{\"acknowledged\":true}";
        MHD_Response* response =
            MHD_create_response_from_buffer(sizeof kBody - 1, const_cast<char*>(kBody), MHD_RESPMEM_PERSISTENT);
        MHD_Result queued = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return queued;
    }

    static void completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
        delete static_cast<Request*>(*state);
        *state = nullptr;
    }

    MHD_Daemon* daemon_ = nullptr;
    uint16_t port_ = 0;
    std::string scheme_;
    mutable std::mutex mutex_;
    std::map<std::string, unsigned int> statuses_;
    std::vector<Request> requests_;
};

}  // namespace corvane::testing
