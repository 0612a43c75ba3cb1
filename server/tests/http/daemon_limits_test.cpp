// What the daemon lets a client hold, over loopback (127.0.0.2 and up stand for
// other hosts, 127.0.0.9 for an allowed one): the slots of clients that are
// not allowed, per address and in all, and of the allowed ones; the machine's
// reserve against connections that send nothing; a silent connection, a
// header sent byte by byte, any request body sent byte by byte, a stalled or
// trickling upload body, a client that stops reading or reads too slowly; a
// request on a route that takes no body, answered as soon as its header is
// complete; a body refused as it passes its bound; and that a reply slow to
// produce is not taken for a slow client.

#include "core/configuration.h"
#include "corvane_process.h"
#include "eventually.h"
#include "http/capture_upload.h"
#include "http/http_daemon.h"
#include "http/replies.h"
#include "http_client.h"
#include "multipart_upload.h"
#include "peers/server_log.h"
#include "raw_connection.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using nerivo::testing::eventually;
using nerivo::testing::HttpAnswer;
using nerivo::testing::HttpRequest;

// Sends each piece after a pause longer than the daemon's idle time-out, as
// tshark is silent while it works through packets its filter drops.
class SlowStream : public ResponseStream {
public:
    static constexpr std::chrono::milliseconds kPause{2500};
    static inline const std::vector<std::string> kPieces = {"first ", "second"};

    ssize_t read(uint64_t /*position*/, char* buffer, size_t size) override {
        if (next_ == kPieces.size()) {
            return kEnd;
        }
        std::this_thread::sleep_for(kPause);
        const std::string& piece = kPieces[next_++];
        const size_t length = std::min(size, piece.size());
        std::memcpy(buffer, piece.data(), length);
        return static_cast<ssize_t>(length);
    }

private:
    size_t next_ = 0;
};

// Never ends; tells when the daemon let go of it.
class EndlessStream : public ResponseStream {
public:
    explicit EndlessStream(std::atomic<bool>& released) : released_(released) {}
    ~EndlessStream() override { released_ = true; }
    ssize_t read(uint64_t /*position*/, char* buffer, size_t size) override {
        std::memset(buffer, 'x', size);
        return static_cast<ssize_t>(size);
    }

private:
    std::atomic<bool>& released_;
};

// Sends text one byte at a time, a pause between bytes, until the server
// closes the connection or the sender is destroyed.
class Trickle {
public:
    Trickle(const RawConnection& connection, std::string text, std::chrono::milliseconds pause)
        : thread_([&connection, text = std::move(text), pause, this] {
              for (size_t i = 0; !stop_ && connection.send(std::string(1, text[i % text.size()])); ++i) {
                  std::this_thread::sleep_for(pause);
              }
          }) {}
    ~Trickle() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends text over and over, as fast as the server takes it, until `limit`
// bytes went out, the server closed the connection or the sender is
// destroyed.
class Flood {
public:
    Flood(const RawConnection& connection, std::string text, size_t limit)
        : thread_([&connection, text = std::move(text), limit, this] {
              for (size_t sent = 0; !stop_ && sent < limit && connection.send(text); sent += text.size()) {
              }
          }) {}
    ~Flood() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

constexpr const char* kAllowedAddress = "127.0.0.9";
constexpr const char* kOtherAllowedAddress = "127.0.0.10";
constexpr const char* kClosingRequest = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

bool answeredOk(const std::optional<std::string>& reply) {
    return reply && reply->rfind("HTTP/1.1 200", 0) == 0 && reply->find("alive") != std::string::npos;
}

class DaemonLimitsTest : public ::testing::Test {
protected:
    void TearDown() override {
        daemon_.reset();
        if (uploads_) {
            setUploadSpaceProbe(nullptr);
            Configuration::instance().setAnalyzedCapturePath(previousUploadFolder_);
        }
        Configuration::instance().setAllowedClients(previousAllowed_);
    }

    // Uploads go into a fresh folder with room to spare until the test ends.
    const TempFolder& uploadIntoTemporaryFolder() {
        Configuration& configuration = Configuration::instance();
        previousUploadFolder_ = configuration.getAnalyzedCapturePath();
        uploads_.emplace();
        configuration.setAnalyzedCapturePath(uploads_->path());
        setUploadSpaceProbe([](const std::string&) { return int64_t{100} << 30; });
        return *uploads_;
    }

    void SetUp() override {
        previousAllowed_ = Configuration::instance().getAllowedClients();
        Configuration::instance().setAllowedClients({kAllowedAddress, kOtherAllowedAddress});
        routes_.addGet("/", [](const Request&) { return replyText("alive", 200); });
        routes_.addPost("/startCapture", [](const Request& request, RequestState&, PostReply& reply) {
            reply.text = std::to_string(request.body.size());
        });
        routes_.addGet("/slow", [](const Request&) {
            Response response;
            response.stream = std::make_unique<SlowStream>();
            return response;
        });
        routes_.addGet("/sleepy", [](const Request&) {
            std::this_thread::sleep_for(SlowStream::kPause);
            return replyText("awake", 200);
        });
        routes_.addGet("/endless", [this](const Request&) {
            Response response;
            response.stream = std::make_unique<EndlessStream>(endlessReleased_);
            return response;
        });
    }

    void start(const DaemonLimits& limits) {
        port_ = freePort();
        daemon_ = std::make_unique<HttpDaemon>(routes_, limits);
        ASSERT_TRUE(daemon_->start(std::string("127.0.0.1"), static_cast<uint16_t>(port_)));
    }

    HttpAnswer get(const std::string& path, const std::string& from = "127.0.0.1") const {
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
        request.fromAddress = from;
        return nerivo::testing::httpRequest(request);
    }

    // The lines logged for requests of path since log began, once every
    // line of the requests made before is written: they come before the
    // next request's.
    size_t requestLines(const ServerLog& log, const std::string& path) {
        const std::string marker = "/marker" + std::to_string(++markers_);
        get(marker);
        EXPECT_TRUE(eventually([&] { return log.contains("Request for url: '" + marker + "'"); }, 20s));
        return log.count("Request for url: '" + path + "'");
    }

    std::vector<std::string> previousAllowed_;
    std::optional<TempFolder> uploads_;
    std::string previousUploadFolder_;
    std::atomic<bool> endlessReleased_{false};
    RouteTable routes_;
    std::unique_ptr<HttpDaemon> daemon_;
    int port_ = 0;
    int markers_ = 0;
};

TEST_F(DaemonLimitsTest, OtherAddressHoldsNoMoreThanItsShare) {
    DaemonLimits limits;
    limits.connectionsPerOtherAddress = 3;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (unsigned i = 0; i < limits.connectionsPerOtherAddress; ++i) {
        held.push_back(std::make_unique<RawConnection>(port_, "127.0.0.2"));
    }
    // One more from that address is closed unanswered; other addresses are
    // served.
    const RawConnection beyond(port_, "127.0.0.2");
    EXPECT_EQ(beyond.readUntilClosed(), std::optional<std::string>(""));
    EXPECT_EQ(get("/", "127.0.0.2").status, 0);
    EXPECT_EQ(get("/", "127.0.0.1").body, "alive");
    EXPECT_EQ(get("/", "127.0.0.3").body, "alive");

    // A connection that goes frees its place.
    held.pop_back();
    EXPECT_TRUE(eventually([&] { return get("/", "127.0.0.2").status == 200; }, 20s));
}

// Four hosts that are not allowed open as many connections as they can and
// send nothing: the machine itself and an allowed client are served all
// the same.
TEST_F(DaemonLimitsTest, OtherClientsTogetherHoldOnlyTheirShare) {
    DaemonLimits limits;
    limits.connections = 16;
    limits.connectionsPerOtherAddress = 2;
    limits.otherConnections = 4;
    limits.localReserve = 2;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (const char* address : {"127.0.0.2", "127.0.0.4", "127.0.0.6", "127.0.0.7"}) {
        for (unsigned i = 0; i < limits.connections; ++i) {
            held.push_back(std::make_unique<RawConnection>(port_, address));
        }
    }
    EXPECT_EQ(get("/", "127.0.0.1").body, "alive");
    EXPECT_EQ(get("/", kAllowedAddress).body, "alive");
    const RawConnection stranger(port_, "127.0.0.3");
    EXPECT_EQ(stranger.readUntilClosed(), std::optional<std::string>(""));

    held.clear();
    EXPECT_TRUE(eventually([&] { return get("/", "127.0.0.3").status == 200; }, 20s));
}

// A dashboard server relays all its users from one address.
TEST_F(DaemonLimitsTest, AllowedClientsAreNotHeldToTheShareOfOthers) {
    DaemonLimits limits;
    limits.connections = 32;
    limits.connectionsPerOtherAddress = 2;
    limits.otherConnections = 2;
    start(limits);
    for (const char* address : {"127.0.0.1", kAllowedAddress}) {
        std::vector<std::unique_ptr<RawConnection>> clients;
        for (int i = 0; i < 20; ++i) {
            clients.push_back(std::make_unique<RawConnection>(port_, address));
            ASSERT_TRUE(clients.back()->send(kClosingRequest));
        }
        for (const auto& client : clients) {
            EXPECT_TRUE(answeredOk(client->readUntilClosed())) << address;
        }
    }
}

// The last slots are the machine's own; a request that finds none gets 503
// with a Retry-After, not an empty reply.
TEST_F(DaemonLimitsTest, RequestWithoutAFreeSlotGets503WithRetryAfter) {
    DaemonLimits limits;
    limits.connections = 4;
    limits.localReserve = 2;
    limits.slotWait = 0ms;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<RawConnection>(port_, kAllowedAddress));
    }
    const HttpAnswer refused = get("/", kAllowedAddress);
    EXPECT_EQ(refused.status, 503) << refused.error;
    EXPECT_EQ(refused.body, "Error : The server is busy, please retry later");
    const RawConnection raw(port_, kAllowedAddress);
    ASSERT_TRUE(raw.send(kClosingRequest));
    const std::optional<std::string> reply = raw.readUntilClosed();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("Retry-After: "), std::string::npos) << *reply;

    EXPECT_EQ(get("/", "127.0.0.1").body, "alive");
}

TEST_F(DaemonLimitsTest, RequestWithoutAFreeSlotWaitsForOne) {
    DaemonLimits limits;
    limits.connections = 2;
    limits.localReserve = 0;
    limits.slotWait = 60s;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<RawConnection>(port_));
    }
    const RawConnection waiting(port_);
    ASSERT_TRUE(waiting.send(kClosingRequest));
    EXPECT_EQ(waiting.readUntilClosed(1s), std::nullopt);
    held.pop_back();
    EXPECT_TRUE(answeredOk(waiting.readUntilClosed()));
}

// Each byte would restart the idle time-out: the header has a deadline of
// its own, for the first request and for the next on a kept-alive
// connection.
TEST_F(DaemonLimitsTest, RequestHeaderSentByteByByteIsClosedAtItsDeadline) {
    DaemonLimits limits;
    limits.headerTimeout = 500ms;
    start(limits);
    for (const bool keptAlive : {false, true}) {
        const RawConnection client(port_, "127.0.0.2");
        if (keptAlive) {
            ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            ASSERT_TRUE(client.readUntilContains("alive"));
        }
        const Trickle header(client, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: aaaaaaaaaaaaaaaaaaaa", 50ms);
        EXPECT_EQ(client.readUntilClosed(limits.idleTimeout / 2), std::optional<std::string>("")) << keptAlive;
    }
}

// A connection that sends nothing would otherwise hold its place for the
// whole idle time-out, and could open the next one then.
TEST_F(DaemonLimitsTest, SilentConnectionIsClosedAtTheHeaderDeadlineFromItsAccept) {
    DaemonLimits limits;
    limits.headerTimeout = 500ms;
    limits.connectionsPerOtherAddress = 1;
    limits.otherConnections = 2;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (const char* address : {"127.0.0.2", "127.0.0.3", kAllowedAddress}) {
        silent.push_back(std::make_unique<RawConnection>(port_, address));
    }
    for (const auto& connection : silent) {
        EXPECT_EQ(connection->readUntilClosed(limits.idleTimeout / 2), std::optional<std::string>(""));
    }
    // The share of the hosts that are not allowed is free again, once the
    // daemon's threads have seen the connections go.
    EXPECT_TRUE(eventually([&] { return get("/", "127.0.0.4").status == 200; }, 20s));
}

// Connections that never send a byte count against the slots as any other:
// however many an allowed client opens, the machine's own slots stay free,
// and another allowed client gets an answer, if only a 503.
TEST_F(DaemonLimitsTest, SilentConnectionsLeaveTheMachineItsReserveAndOthersAnAnswer) {
    DaemonLimits limits;
    limits.connections = 8;
    limits.localReserve = 2;
    limits.waitingConnections = 4;
    limits.waitingPerAllowedAddress = 2;
    limits.slotWait = 0ms;
    // The silent connections must outlast the test's requests.
    limits.headerTimeout = limits.idleTimeout;
    start(limits);
    const unsigned placesOfOneAddress =
        limits.connections - limits.localReserve + limits.waitingPerAllowedAddress;
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (unsigned i = 0; i < 2 * placesOfOneAddress; ++i) {
        silent.push_back(std::make_unique<RawConnection>(port_, kAllowedAddress));
    }
    // The last is beyond the address's places and closed at once: the
    // daemon has taken in all of them by then.
    EXPECT_EQ(silent.back()->readUntilClosed(), std::optional<std::string>(""));

    const HttpAnswer machine = get("/", "127.0.0.1");
    EXPECT_EQ(machine.body, "alive") << machine.error;
    const HttpAnswer other = get("/", kOtherAllowedAddress);
    EXPECT_EQ(other.status, 503) << other.error;
    EXPECT_EQ(other.headers.count("retry-after"), 1u);
    for (unsigned i = placesOfOneAddress; i < silent.size(); ++i) {
        EXPECT_EQ(silent[i]->readUntilClosed(), std::optional<std::string>("")) << i;
    }
}

// Once its header is complete, a request's body would hold the connection
// for as long as a byte came before each idle time-out, whoever the client.
TEST_F(DaemonLimitsTest, RequestBodySentByteByByteIsClosed) {
    DaemonLimits limits;
    limits.bodyRateWindow = 500ms;
    limits.bodyMinBytes = 64 * 1024;
    start(limits);
    constexpr const char* kPostWithLength =
        "POST /startCapture HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n";
    constexpr const char* kChunkedPost =
        "POST /startCapture HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* header;
        const char* body;
        const char* from;
        // The start of what the client gets before the close.
        const char* reply;
    };
    const Case cases[] = {
        {kPostWithLength, "a", "127.0.0.1", ""},
        {kPostWithLength, "a", kAllowedAddress, ""},
        {kChunkedPost, "1\r\na\r\n", "127.0.0.1", ""},
        {kChunkedPost, "1\r\na\r\n", kAllowedAddress, ""},
        // A route the client may not use is answered at once, its body
        // left unread.
        {kPostWithLength, "a", "127.0.0.2", "HTTP/1.1 403"},
        {"GET /getNerivos HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n", "a", "127.0.0.2",
         "HTTP/1.1 403"},
    };
    for (const Case& test : cases) {
        const RawConnection client(port_, test.from);
        ASSERT_TRUE(client.send(test.header));
        std::optional<std::string> reply;
        {
            const Trickle body(client, test.body, 50ms);
            reply = client.readUntilClosed(limits.idleTimeout / 2);
        }
        ASSERT_TRUE(reply) << test.header << " from " << test.from;
        EXPECT_EQ(reply->rfind(test.reply, 0), 0u) << *reply;
    }
}

// A route that takes no body is answered as soon as the request's header is
// complete, from any client: a body sent with it, however long it is
// declared and however slowly it comes, is left unread and the connection
// closed after the reply, with one log line for the request.
TEST_F(DaemonLimitsTest, RequestOnARouteWithoutABodyIsAnsweredAtOnceAndClosed) {
    DaemonLimits limits;
    // The body of a request that waited for its end would be cut soon.
    limits.bodyRateWindow = 500ms;
    start(limits);
    enum class Body { LargeDeclared, TrickledDeclared, TrickledChunked };
    struct Case {
        const char* method;
        const char* from;
        Body body;
        const char* reply;
    };
    std::vector<Case> cases;
    for (const char* from : {"127.0.0.2", kAllowedAddress}) {
        for (const Body body : {Body::LargeDeclared, Body::TrickledDeclared, Body::TrickledChunked}) {
            cases.push_back({"GET", from, body, "HTTP/1.1 200"});
            // No POST row takes "/".
            cases.push_back({"POST", from, body, "HTTP/1.1 400"});
        }
    }
    for (const Case& test : cases) {
        const std::string described = std::string(test.method) + " from " + test.from + ", body form " +
                                      std::to_string(static_cast<int>(test.body));
        const ServerLog log;
        const RawConnection client(port_, test.from);
        std::string header = std::string(test.method) + " / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        header += test.body == Body::LargeDeclared      ? "Content-Length: 100000000000\r\n\r\n"
                  : test.body == Body::TrickledDeclared ? "Content-Length: 100000\r\n\r\n"
                                                        : "Transfer-Encoding: chunked\r\n\r\n";
        ASSERT_TRUE(client.send(header)) << described;
        std::optional<std::string> reply;
        if (test.body == Body::LargeDeclared) {
            const Flood body(client, std::string(64 * 1024, 'a'), 16 << 20);
            reply = client.readUntilClosed(limits.idleTimeout / 2);
        } else {
            const Trickle body(client, test.body == Body::TrickledDeclared ? "a" : "1\r\na\r\n", 20ms);
            reply = client.readUntilClosed(limits.idleTimeout / 2);
        }
        ASSERT_TRUE(reply) << described;
        EXPECT_EQ(reply->rfind(test.reply, 0), 0u) << described << ": " << *reply;
        EXPECT_NE(reply->find("Connection: close"), std::string::npos) << described << ": " << *reply;
        EXPECT_EQ(requestLines(log, "/"), 1u) << described;
    }
}

// Bodies are kept whole in memory: a body is refused as soon as it passes
// its route's bound, however it is sent, its end not awaited.
TEST_F(DaemonLimitsTest, BodyPastItsBoundIsRefusedAsItPasses) {
    uploadIntoTemporaryFolder();
    DaemonLimits limits;
    // A body whose end were awaited would be cut soon.
    limits.bodyRateWindow = 2s;
    start(limits);
    const std::string piece(64 * 1024, 'a');
    const std::string chunk = "10000\r\n" + piece + "\r\n";
    const std::string uploadStart =
        "--held\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n";
    struct Case {
        std::string header;
        std::string bodyStart;
        std::string bodyPiece;
        const char* from;
        // The request's lines in the log: one, however many pieces came.
        std::string loggedAs;
    };
    const Case cases[] = {
        {"POST /startCapture HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", "", chunk,
         kAllowedAddress, "/startCapture"},
        {"POST /startCapture HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", "", chunk,
         "127.0.0.1", "/startCapture"},
        // An upload's file part is unbounded, its "json" part is not.
        {"POST /analyzeCapture HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: multipart/form-data; boundary=held\r\nContent-Length: 100000000\r\n\r\n",
         uploadStart, piece, kAllowedAddress, ""},
    };
    for (const Case& test : cases) {
        const ServerLog log;
        const RawConnection client(port_, test.from);
        ASSERT_TRUE(client.send(test.header + test.bodyStart));
        std::optional<std::string> reply;
        {
            // Past the bound by a few pieces, then held open.
            const Flood body(client, test.bodyPiece, RequestState::kMaxBodySize + 4 * piece.size());
            reply = client.readUntilClosed(limits.idleTimeout / 2);
        }
        ASSERT_TRUE(reply) << test.header;
        EXPECT_EQ(reply->rfind("HTTP/1.1 413", 0), 0u) << test.header << ": " << *reply;
        EXPECT_NE(reply->find("Request body too large"), std::string::npos) << *reply;
        if (!test.loggedAs.empty()) {
            EXPECT_EQ(requestLines(log, test.loggedAs), 1u) << test.header;
        }
    }
    EXPECT_TRUE(eventually([] { return uploadingClients() == 0; }, 20s));
}

TEST_F(DaemonLimitsTest, HalfSentRequestIsClosedOnceIdle) {
    DaemonLimits limits;
    limits.idleTimeout = 1s;
    start(limits);
    const RawConnection client(port_);
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    EXPECT_EQ(client.readUntilClosed(), std::optional<std::string>(""));
}

// Idle clients are closed at the idle time-out, whatever they did before:
// long before the header deadline of a next request.
TEST_F(DaemonLimitsTest, KeptAliveConnectionIsClosedOnceIdle) {
    DaemonLimits limits;
    limits.idleTimeout = 1s;
    limits.headerTimeout = 60s;
    start(limits);
    for (const bool halfSentNext : {false, true}) {
        const RawConnection client(port_);
        ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        ASSERT_TRUE(client.readUntilContains("alive"));
        if (halfSentNext) {
            ASSERT_TRUE(client.send("GET / HTTP/1.1\r\n"));
        }
        EXPECT_EQ(client.readUntilClosed(10s), std::optional<std::string>("")) << halfSentNext;
    }
}

TEST_F(DaemonLimitsTest, SlowRepliesAreNotIdleButAClientThatStopsReadingIs) {
    DaemonLimits limits;
    limits.idleTimeout = 1s;
    limits.replyRateWindow = 1s;
    limits.replyMinBytes = 1 << 20;
    start(limits);
    const HttpAnswer answer = get("/slow");
    EXPECT_EQ(answer.status, 200) << answer.error;
    EXPECT_EQ(answer.body, "first second");
    EXPECT_EQ(get("/sleepy").body, "awake");

    const RawConnection client(port_);
    ASSERT_TRUE(client.send("GET /endless HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_TRUE(eventually([&] { return endlessReleased_.load(); }, 30s));
}

TEST_F(DaemonLimitsTest, StalledUploadGivesBackItsSlotAndLeavesNoFile) {
    const TempFolder& folder = uploadIntoTemporaryFolder();
    DaemonLimits limits;
    limits.bodyIdleTimeout = 2s;
    start(limits);

    HeldUpload upload(port_, "stalled.pcap", "first bytes");
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(folder / "stalled.pcap"); }, 20s));
    // Ended without an answer, long before the daemon's idle time-out.
    EXPECT_EQ(upload.connection().readUntilClosed(limits.idleTimeout / 2), std::optional<std::string>(""));
    EXPECT_TRUE(eventually([] { return uploadingClients() == 0; }, 20s));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(DaemonLimitsTest, ReplyReadTooSlowlyIsEnded) {
    DaemonLimits limits;
    limits.replyRateWindow = 500ms;
    limits.replyMinBytes = 1 << 20;
    start(limits);
    const RawConnection client(port_, "127.0.0.1", 4096);
    ASSERT_TRUE(client.send("GET /endless HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // About 50 KiB/s: reading, never stalled, yet far below the minimum.
    while (!endlessReleased_ && !client.receive(1024).empty()) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(eventually([&] { return endlessReleased_.load(); }, 30s));
}

TEST_F(DaemonLimitsTest, TricklingUploadGivesBackItsSlotAndLeavesNoFile) {
    const TempFolder& folder = uploadIntoTemporaryFolder();
    DaemonLimits limits;
    limits.bodyRateWindow = 500ms;
    limits.bodyMinBytes = 64 * 1024;
    start(limits);

    HeldUpload upload(port_, "trickled.pcap", "first bytes");
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(folder / "trickled.pcap"); }, 20s));
    {
        // Never idle for long, and far too slow.
        const Trickle body(upload.connection(), "0123456789", 20ms);
        EXPECT_EQ(upload.connection().readUntilClosed(limits.bodyIdleTimeout / 2), std::optional<std::string>(""));
    }
    EXPECT_TRUE(eventually([] { return uploadingClients() == 0; }, 20s));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace corvane::testing
