#include "http/http_daemon.h"

#include "core/configuration.h"
#include "core/printable_text.h"
#include "http/access_rule.h"
#include "http/capture_upload.h"
#include "http/closing_reply.h"
#include "http/connection_slots.h"
#include "http/connection_watch.h"
#include "http/dispatch.h"
#include "http/replies.h"
#include "peers/sentinel.h"
#include "session/commandresultjson.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

struct DaemonConnections {
    explicit DaemonConnections(const DaemonLimits& limits)
        : slots(ConnectionSlots::Limits{limits.connections, limits.connectionsPerOtherAddress,
                                        limits.otherConnections, limits.localReserve, limits.waitingConnections,
                                        limits.waitingPerAllowedAddress}),
          watch(ConnectionWatch::Limits{limits.headerTimeout, limits.bodyRateWindow, limits.bodyMinBytes,
                                        limits.replyRateWindow, limits.replyMinBytes, limits.idleTimeout,
                                        limits.bodyIdleTimeout}) {}

    ConnectionSlots slots;
    ConnectionWatch watch;
};

namespace {

// Requests the dashboard makes every few seconds log at debug level only.
bool isFrequentUrl(const char* url) {
    return std::strcmp(url, "/getCMStatus") == 0 || std::strcmp(url, "/getNerivos") == 0 ||
           std::strcmp(url, "/info") == 0 || std::strcmp(url, "/analyzeCapture") == 0;
}

std::string addressText(const sockaddr* address) {
    if (address == nullptr) {
        return "";
    }
    if (address->sa_family == AF_INET) {
        char text[22] = {};
        const auto* inet = reinterpret_cast<const sockaddr_in*>(address);
        return ::inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text) != nullptr ? text : "";
    }
    if (address->sa_family == AF_INET6) {
        char text[65] = {};
        const auto* inet6 = reinterpret_cast<const sockaddr_in6*>(address);
        return ::inet_ntop(AF_INET6, &inet6->sin6_addr, text, sizeof text) != nullptr ? text : "";
    }
    return "";
}

std::string clientAddressOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info != nullptr ? addressText(info->client_addr) : "";
}

// What the daemon keeps for one connection, from its accept to its close.
struct ClientConnection {
    std::string address;
    ClientKind kind = ClientKind::Other;
    // Taken at accept: a slot when one is free, else a waiting place from
    // which the first request waits for a slot.
    ConnectionSlots::Place place = ConnectionSlots::Place::None;
    ConnectionWatch::Watched* watched = nullptr;
};

ClientKind kindOf(const std::string& address) {
    if (isLocalClient(address)) {
        return ClientKind::Local;
    }
    return isAllowedClient(address) ? ClientKind::Allowed : ClientKind::Other;
}

// Connections that would find no place are closed at once: answering them
// would cost a thread each.
MHD_Result admitConnection(void* closure, const sockaddr* address, socklen_t /*size*/) {
    try {
        auto& connections = *static_cast<DaemonConnections*>(closure);
        const std::string text = addressText(address);
        return connections.slots.hasPlace(kindOf(text), text) ? MHD_YES : MHD_NO;
    } catch (...) {
        return MHD_NO;
    }
}

void connectionChanged(void* closure, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode change) {
    auto& connections = *static_cast<DaemonConnections*>(closure);
    if (change == MHD_CONNECTION_NOTIFY_CLOSED) {
        std::unique_ptr<ClientConnection> client(static_cast<ClientConnection*>(*socketContext));
        *socketContext = nullptr;
        if (client && client->watched != nullptr) {
            connections.watch.remove(client->watched);
        }
        if (client) {
            connections.slots.leave(client->place, client->kind, client->address);
        }
        return;
    }
    const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    try {
        auto client = std::make_unique<ClientConnection>();
        client->address = clientAddressOf(connection);
        client->kind = kindOf(client->address);
        client->place = connections.slots.enter(client->kind, client->address);
        if (socket != nullptr) {
            client->watched = connections.watch.add(socket->connect_fd);
        }
        *socketContext = client.release();
    } catch (...) {
        *socketContext = nullptr;
    }
    // A client that finds no place any more since its accept goes unanswered.
    const auto* client = static_cast<const ClientConnection*>(*socketContext);
    if ((client == nullptr || client->place == ConnectionSlots::Place::None) && socket != nullptr) {
        ::shutdown(socket->connect_fd, SHUT_RDWR);
    }
}

ClientConnection* clientOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<ClientConnection*>(info->socket_context) : nullptr;
}

// None for a connection the daemon could not keep track of.
ConnectionWatch::Watched* watchOf(MHD_Connection* connection) {
    ClientConnection* client = clientOf(connection);
    return client != nullptr ? client->watched : nullptr;
}

// An allowed client or the machine itself accepted while every slot was
// taken waits for one with its first request.
bool holdsSlot(DaemonConnections& connections, MHD_Connection* connection, std::chrono::milliseconds wait) {
    ClientConnection* client = clientOf(connection);
    if (client == nullptr) {
        return false;
    }
    if (client->place == ConnectionSlots::Place::Waiting &&
        connections.slots.takeSlotWithin(client->kind, client->address, wait)) {
        client->place = ConnectionSlots::Place::Slot;
    }
    return client->place == ConnectionSlots::Place::Slot;
}

MHD_Result collectArgument(void* closure, MHD_ValueKind, const char* key, const char* value) {
    auto* request = static_cast<Request*>(closure);
    const std::string name = key != nullptr ? key : "";
    request->arguments.emplace(name, value != nullptr ? value : "");
    request->argumentList.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    return MHD_YES;
}

Request requestOf(MHD_Connection* connection, const char* url, const char* method) {
    Request request;
    request.method = method;
    request.url = url;
    request.clientAddress = clientAddressOf(connection);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectArgument, &request);
    return request;
}

// A streamed body and the connection it goes out on.
struct StreamedBody {
    std::unique_ptr<ResponseStream> stream;
    MHD_Connection* connection;
};

ssize_t readStream(void* closure, uint64_t position, char* buffer, size_t size) {
    auto* body = static_cast<StreamedBody*>(closure);
    ssize_t result = MHD_CONTENT_READER_END_WITH_ERROR;
    try {
        result = body->stream->read(position, buffer, size);
    } catch (...) {
        // The reply ends with an error; the library closes the connection.
    }
    return result;
}

void releaseStream(void* closure) { delete static_cast<StreamedBody*>(closure); }

void releaseBody(void* closure) { delete static_cast<std::string*>(closure); }

MHD_Response* libraryResponse(MHD_Connection* connection, Response& response) {
    if (response.stream) {
        const uint64_t size = response.streamSize == Response::kUnknownSize ? MHD_SIZE_UNKNOWN : response.streamSize;
        auto body = std::make_unique<StreamedBody>(StreamedBody{std::move(response.stream), connection});
        MHD_Response* made = MHD_create_response_from_callback(size, response.blockSize, &readStream, body.get(),
                                                               &releaseStream);
        if (made != nullptr) {
            body.release();  // the library frees it through releaseStream
        }
        return made;
    }
    if (!response.fixedBody.empty()) {
        return MHD_create_response_from_buffer(response.fixedBody.size(),
                                               const_cast<char*>(response.fixedBody.data()), MHD_RESPMEM_PERSISTENT);
    }
    if (response.body.empty()) {
        return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    }
    // The text goes to the library as it is, not copied: a status document
    // is over a hundred kilobytes.
    auto body = std::make_unique<std::string>(std::move(response.body));
    MHD_Response* made =
        MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), &releaseBody, body.get());
    if (made != nullptr) {
        body.release();  // the library frees it through releaseBody
    }
    return made;
}

MHD_Result queue(MHD_Connection* connection, Response response) {
    MHD_Response* made = libraryResponse(connection, response);
    if (made == nullptr) {
        return MHD_NO;
    }
    for (const auto& [name, value] : response.headers) {
        MHD_add_response_header(made, name.c_str(), value.c_str());
    }
    const MHD_Result queued = MHD_queue_response(connection, response.status, made);
    MHD_destroy_response(made);
    return queued;
}

uint64_t declaredBodyLength(MHD_Connection* connection) {
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return length != nullptr ? std::strtoull(length, nullptr, 10) : 0;
}

bool declaredBodyTooLarge(MHD_Connection* connection) {
    return declaredBodyLength(connection) > RequestState::kMaxBodySize;
}

bool carriesBody(MHD_Connection* connection) {
    return declaredBodyLength(connection) > 0 ||
           MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
}

// Only POST rows read a body; every other request is answered from its
// header alone.
bool takesBody(const RouteTable& routes, const char* url, const char* method) {
    return std::strcmp(method, MHD_HTTP_METHOD_POST) == 0 && routes.findPost(url) != nullptr;
}

constexpr const char* kBodyTooLargeText = "Request body too large";
constexpr const char* kNoSlotText = "Error : The server is busy, please retry later";
constexpr const char* kNoSlotRetrySeconds = "5";
constexpr const char* kUploadUrl = "/analyzeCapture";
constexpr unsigned kBodyTooLargeStatus = 413;
// The multipart reader copies the body through a buffer of this size and
// hands a part's bytes over from it, so the buffer bounds the pieces an
// upload is stored in: larger than any read of the body (half a
// connection's memory at most), so that every read goes through whole.
// At most two uploads hold one.
constexpr size_t kUploadReaderBuffer = 256 * 1024;
constexpr uint64_t kMinUploadSpace = 2147483648ULL;

struct PostProcessorCloser {
    void operator()(MHD_PostProcessor* processor) const { MHD_destroy_post_processor(processor); }
};

// What the daemon keeps for one request: the routes' state and, for an
// upload, the multipart reader that feeds it.
struct DaemonRequest {
    RequestState state;
    std::optional<UploadSlot> uploadSlot;
    // Destroyed before the slot is given back.
    std::unique_ptr<MHD_PostProcessor, PostProcessorCloser> uploadReader;
    // The library has handed over the whole body (none at all for most).
    bool bodyEnded = false;
};

MHD_Result readUploadPiece(void* closure, MHD_ValueKind /*kind*/, const char* name, const char* fileName,
                           const char* /*contentType*/, const char* /*transferEncoding*/, const char* data,
                           uint64_t /*offset*/, size_t size) {
    auto* upload = static_cast<CaptureUpload*>(closure);
    try {
        return upload->receive(name != nullptr ? name : "", fileName, data, size) ? MHD_YES : MHD_NO;
    } catch (const std::exception& error) {
        CV_LOG(LogError, "Upload failed: %s", printableText(error.what()).c_str());
        return MHD_NO;
    }
}

bool isMultipartForm(MHD_Connection* connection) {
    const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    constexpr const char kMultipart[] = "multipart/form-data";
    return type != nullptr && ::strncasecmp(type, kMultipart, sizeof kMultipart - 1) == 0;
}

Response uploadRefusal(const char* message, int status, uint32_t analyzerCode) {
    return replyText(analyzerResultToJson(message, "AnalyzeCapture", true, analyzerCode), status);
}

// A capture upload is admitted before its body is read: the analyser idle,
// at most two uploads, room for the file, a multipart body.
MHD_Result admitUpload(MHD_Connection* connection, const char* url, void** requestState) {
    constexpr const char* kBusyText = "Ambrel is busy with another analysis, please retry later";
    if (Sentinel::isRunning()) {
        CV_LOG(LogWarning, "Sentinel is already running");
        return queue(connection, uploadRefusal(kBusyText, 503, 3));
    }
    std::optional<UploadSlot> slot = UploadSlot::take();
    if (!slot) {
        CV_LOG(LogWarning, "Max number of uploaders reached");
        return queue(connection, uploadRefusal(kBusyText, 503, 3));
    }
    // Unknown space (-1) passes, as an unsigned figure.
    if (static_cast<uint64_t>(availableUploadSpace()) < kMinUploadSpace) {
        CV_LOG(LogWarning, "Low disk space");
        return queue(connection, uploadRefusal("Low disk space, (min 2GB)", 507, 6));
    }
    if (!isMultipartForm(connection)) {
        CV_LOG(LogWarning, "Refused upload: not multipart/form-data");
        return queue(connection, uploadRefusal("Upload must be multipart/form-data", 400, 6));
    }
    CV_LOG(LogNormal, "Request for url: '%s'", printableText(url).c_str());
    auto request = std::make_unique<DaemonRequest>();
    request->state.upload = std::make_unique<CaptureUpload>();
    request->uploadReader.reset(MHD_create_post_processor(connection, kUploadReaderBuffer, &readUploadPiece,
                                                          request->state.upload.get()));
    if (!request->uploadReader) {
        return MHD_NO;
    }
    CV_LOG(LogNormal, "Iteratepost postprocessor made");
    CV_LOG(LogNormal, "Number of uploading clients increased to: %u", slot->countWhenTaken());
    request->uploadSlot.emplace(std::move(*slot));
    // A body that stalls for the body's idle time-out ends the request;
    // its completion gives the slot back and removes the partial file.
    if (ConnectionWatch::Watched* watched = watchOf(connection)) {
        watched->receivingBody();
    }
    *requestState = request.release();
    return MHD_YES;
}

// The reply to a whole request: its body, if its route takes one, is in
// the state.
Response answerOf(const RouteTable& routes, MHD_Connection* connection, const char* url, const char* method,
                  RequestState& state) {
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0) {
        return dispatchGet(routes, requestOf(connection, url, method));
    }
    if (std::strcmp(method, MHD_HTTP_METHOD_OPTIONS) == 0) {
        return replyText("Method OPTIONS is not supported", 400);
    }
    if (std::strcmp(method, MHD_HTTP_METHOD_POST) == 0) {
        Request request = requestOf(connection, url, method);
        request.body = std::move(state.body);
        return dispatchPost(routes, request, state);
    }
    return replyText("Error : Unknown request", 400);
}

// The first call of a request: admission, before any body is read.
MHD_Result beginRequest(MHD_Connection* connection, const char* url, const char* method, const HttpDaemon& daemon,
                        void** requestState) {
    if (ConnectionWatch::Watched* watched = watchOf(connection)) {
        watched->answering();
    }
    if (!holdsSlot(daemon.connections(), connection, daemon.limits().slotWait)) {
        CV_LOG(LogWarning, "No connection free for %s '%s' from %s", method, printableText(url).c_str(),
               printableText(clientAddressOf(connection)).c_str());
        Response busy = replyText(kNoSlotText, 503);
        busy.headers = {{MHD_HTTP_HEADER_RETRY_AFTER, kNoSlotRetrySeconds}, {MHD_HTTP_HEADER_CONNECTION, "close"}};
        return queue(connection, std::move(busy));
    }
    if (!isOpenRoute(url)) {
        const std::string client = clientAddressOf(connection);
        if (!isAllowedClient(client)) {
            CV_LOG(LogWarning, "Refused %s '%s' from %s", method, printableText(url).c_str(),
                   printableText(client).c_str());
            return queue(connection, replyText(kNotAllowedText, 403));
        }
    }
    const bool post = std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
    if (post && std::strcmp(url, kUploadUrl) == 0) {
        return admitUpload(connection, url, requestState);
    }
    auto request = std::make_unique<DaemonRequest>();
    if (!takesBody(daemon.routes(), url, method)) {
        // A request answered before its body has that body left unread, and
        // the library closes the connection after the reply. One without a
        // body is answered at its next call, which follows at once, so that
        // its connection may be kept.
        if (carriesBody(connection)) {
            return queue(connection, answerOf(daemon.routes(), connection, url, method, request->state));
        }
        *requestState = request.release();
        return MHD_YES;
    }
    if (declaredBodyTooLarge(connection)) {
        return queue(connection, replyText(kBodyTooLargeText, kBodyTooLargeStatus));
    }
    if (ConnectionWatch::Watched* watched = watchOf(connection)) {
        watched->receivingBody();
    }
    *requestState = request.release();
    return MHD_YES;
}

// The library takes no reply while it reads a body: the refusal goes out
// on the socket itself, and the library then closes the connection.
MHD_Result refuseBodyNow(MHD_Connection* connection) {
    const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (socket != nullptr) {
        if (ConnectionWatch::Watched* watched = watchOf(connection)) {
            watched->answering();
        }
        sendClosingReply(socket->connect_fd, kBodyTooLargeStatus, MHD_get_reason_phrase_for(kBodyTooLargeStatus),
                         kBodyTooLargeText);
    }
    return MHD_NO;
}

MHD_Result continueRequest(const RouteTable& routes, MHD_Connection* connection, const char* url,
                           const char* method, const char* uploadData, size_t* uploadDataSize,
                           DaemonRequest& daemonRequest) {
    RequestState& state = daemonRequest.state;
    if (*uploadDataSize > 0 && daemonRequest.uploadReader) {
        // A refused piece stops the upload; the route reports it at the end,
        // except a part past its bound, which is refused at once.
        MHD_post_process(daemonRequest.uploadReader.get(), uploadData, *uploadDataSize);
        *uploadDataSize = 0;
        const bool pastBound = state.upload->failed() && state.upload->status() == kBodyTooLargeStatus;
        return pastBound ? refuseBodyNow(connection) : MHD_YES;
    }
    if (*uploadDataSize > 0) {
        // Only a request whose route takes a body reads one.
        if (state.body.size() + *uploadDataSize > RequestState::kMaxBodySize) {
            return refuseBodyNow(connection);
        }
        state.body.append(uploadData, *uploadDataSize);
        *uploadDataSize = 0;
        return MHD_YES;
    }
    if (state.upload) {
        state.upload->finish();
    }
    return queue(connection, answerOf(routes, connection, url, method, state));
}

MHD_Result accessHandler(void* closure, MHD_Connection* connection, const char* url, const char* method,
                         const char* /*version*/, const char* uploadData, size_t* uploadDataSize,
                         void** requestState) {
    try {
        const auto& daemon = *static_cast<const HttpDaemon*>(closure);
        if (*requestState == nullptr) {
            // Once per request, not per piece of its body.
            const LogLevel level = isFrequentUrl(url) ? LogDebug : LogNormal;
            if (Configuration::instance().logger()->getLevel() >= level) {
                CV_LOG(level, "Request for url: '%s'", printableText(url).c_str());
            }
            return beginRequest(connection, url, method, daemon, requestState);
        }
        auto& request = *static_cast<DaemonRequest*>(*requestState);
        if (*uploadDataSize == 0 && !request.bodyEnded) {
            request.bodyEnded = true;
            if (ConnectionWatch::Watched* watched = watchOf(connection)) {
                watched->answering();
            }
        }
        return continueRequest(daemon.routes(), connection, url, method, uploadData, uploadDataSize, request);
    } catch (const std::exception& error) {
        CV_LOG(LogError, "Request for url '%s' failed: %s", printableText(url).c_str(),
               printableText(error.what()).c_str());
    } catch (...) {
        CV_LOG(LogError, "Request for url '%s' failed", printableText(url).c_str());
    }
    // A reply can still go out unless one was queued already; otherwise the
    // library closes the connection.
    try {
        return queue(connection, replyText("", 500));
    } catch (...) {
        return MHD_NO;
    }
}

void requestCompleted(void* /*closure*/, MHD_Connection* connection, void** requestState,
                      MHD_RequestTerminationCode /*reason*/) {
    if (ConnectionWatch::Watched* watched = watchOf(connection)) {
        watched->awaitingRequest();
    }
    std::unique_ptr<DaemonRequest> request(static_cast<DaemonRequest*>(*requestState));
    *requestState = nullptr;
    if (!request || !request->uploadReader) {
        return;
    }
    request->uploadReader.reset();
    CV_LOG(LogNormal, "Destroyed postprocessor");
    CV_LOG(LogNormal, "Number of uploading clients decreased to: %u", request->uploadSlot->giveBack());
    if (request->state.upload && request->state.upload->isFileOpen()) {
        // The body never ended: the upload's file goes with it.
        request->state.upload.reset();
        CV_LOG(LogNormal, "Request completed: Closed upload file");
    }
}

}  // namespace

HttpDaemon::HttpDaemon(const RouteTable& routes, const DaemonLimits& limits) : routes_(routes), limits_(limits) {}

HttpDaemon::~HttpDaemon() { stop(); }

bool HttpDaemon::start(const std::optional<std::string>& ipv4Address, uint16_t port) {
    if (daemon_ != nullptr) {
        return true;
    }
    // poll, not select: a connection's descriptor may be numbered beyond
    // select's reach once downloads hold files and tshark pipes.
    constexpr unsigned kFlags =
        MHD_USE_ERROR_LOG | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Without an address the daemon listens on every address.
    MHD_OptionItem bindOptions[] = {{MHD_OPTION_SOCK_ADDR, 0, &address}, {MHD_OPTION_END, 0, nullptr}};
    if (!ipv4Address) {
        bindOptions[0] = bindOptions[1];
    } else if (::inet_pton(AF_INET, ipv4Address->c_str(), &address.sin_addr) != 1) {
        return false;
    }
    connections_ = std::make_unique<DaemonConnections>(limits_);
    void* self = this;
    // The library's own limit only bounds the threads: the slots and the
    // waiting places, and who may take them, are the daemon's, so it must
    // never be the one that refuses. A closed connection leaves the
    // library's count only once the polling thread has joined its thread,
    // a little after it gave back its place: room for as many again as may
    // wait keeps the machine's reserve open through that lag.
    const unsigned libraryLimit = limits_.connections + 2 * limits_.waitingConnections;
    daemon_ = MHD_start_daemon(
        kFlags, port, &admitConnection, connections_.get(), &accessHandler, self, MHD_OPTION_NOTIFY_COMPLETED,
        &requestCompleted, nullptr, MHD_OPTION_NOTIFY_CONNECTION, &connectionChanged, connections_.get(),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_CONNECTION_LIMIT,
        libraryLimit, MHD_OPTION_ARRAY, bindOptions, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        connections_.reset();
    }
    return daemon_ != nullptr;
}

void HttpDaemon::stop() {
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
        connections_.reset();
    }
}
