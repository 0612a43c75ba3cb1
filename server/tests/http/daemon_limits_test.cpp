// What the daemon lets a client hold, over loopback (127.0.0.2 and up stand for
// other hosts): connections in all and per address, a silent connection, a
// stalled upload body, a client that stops reading; and that a reply slow to
// produce is not taken for a silent connection.

#include "core/configuration.h"
#include "corvane_process.h"
#include "eventually.h"
#include "http/capture_upload.h"
#include "http/http_daemon.h"
#include "http/replies.h"
#include "http_client.h"
#include "multipart_upload.h"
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

class DaemonLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        routes_.addGet("/", [](const Request&) { return replyText("alive", 200); });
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

    std::atomic<bool> endlessReleased_{false};
    RouteTable routes_;
    std::unique_ptr<HttpDaemon> daemon_;
    int port_ = 0;
};

TEST_F(DaemonLimitsTest, OneAddressHoldsNoMoreThanItsShare) {
    DaemonLimits limits;
    limits.connectionsPerAddress = 3;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (unsigned i = 0; i < limits.connectionsPerAddress; ++i) {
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

TEST_F(DaemonLimitsTest, AllAddressesTogetherHoldNoMoreThanTheLimit) {
    DaemonLimits limits;
    limits.connections = 4;
    limits.connectionsPerAddress = 3;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (const char* address : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"}) {
        held.push_back(std::make_unique<RawConnection>(port_, address));
    }
    const RawConnection beyond(port_, "127.0.0.4");
    EXPECT_EQ(beyond.readUntilClosed(), std::optional<std::string>(""));
    EXPECT_EQ(get("/", "127.0.0.1").status, 0);

    held.pop_back();
    EXPECT_TRUE(eventually([&] { return get("/", "127.0.0.1").status == 200; }, 20s));
}

TEST_F(DaemonLimitsTest, HalfSentRequestIsClosedOnceIdle) {
    DaemonLimits limits;
    limits.idleTimeout = 1s;
    start(limits);
    const RawConnection client(port_);
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    EXPECT_EQ(client.readUntilClosed(), std::optional<std::string>(""));
}

TEST_F(DaemonLimitsTest, SlowRepliesAreNotIdleButAClientThatStopsReadingIs) {
    DaemonLimits limits;
    limits.idleTimeout = 1s;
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
    TempFolder folder;
    Configuration& configuration = Configuration::instance();
    const std::string previousFolder = configuration.getAnalyzedCapturePath();
    configuration.setAnalyzedCapturePath(folder.path());
    setUploadSpaceProbe([](const std::string&) { return int64_t{100} << 30; });
    DaemonLimits limits;
    limits.uploadIdleTimeout = 2s;
    start(limits);

    HeldUpload upload(port_, "stalled.pcap", "first bytes");
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(folder / "stalled.pcap"); }, 20s));
    // Ended without an answer, long before the daemon's idle time-out.
    EXPECT_EQ(upload.connection().readUntilClosed(limits.idleTimeout / 2), std::optional<std::string>(""));
    EXPECT_TRUE(eventually([] { return uploadingClients() == 0; }, 20s));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    daemon_.reset();
    setUploadSpaceProbe(nullptr);
    configuration.setAnalyzedCapturePath(previousFolder);
}

}  // namespace
}  // namespace corvane::testing
