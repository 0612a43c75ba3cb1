// The built program's HTTP interface over loopback: the routes it answers
// now, what the dispatchers answer themselves, images, body bounds and the
// access rule.

#include "corvane_process.h"
#include "emulator_process.h"
#include "http_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace corvane::testing {
namespace {

using nerivo::testing::EmulatorProcess;
using nerivo::testing::HttpAnswer;
using nerivo::testing::httpGet;
using nerivo::testing::HttpRequest;
using nerivo::testing::httpRequest;

constexpr size_t kImageSize = 100000;
const std::string kNotFoundPage =
    "<html><head><title>File not found</title></head><body>File not found</body></html>";

std::string imageBytes() {
    std::string bytes(kImageSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131) % 251);
    }
    return bytes;
}

// One server for the whole suite: these requests do not change it.
class CorvaneHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        emulator_ = std::make_unique<EmulatorProcess>();
        folders_ = std::make_unique<CorvaneFolders>();
        writeWholeFile(folders_->work() + "/img/picture.png", imageBytes());
        writeWholeFile(folders_->work() + "/secret", "secret");
        // Links below the image folder lead nowhere, not even to an image.
        ::symlink("../secret", (folders_->work() + "/img/outside.png").c_str());
        ::symlink("..", (folders_->work() + "/img/up").c_str());
        ::symlink("picture.png", (folders_->work() + "/img/inner.png").c_str());
        port_ = std::to_string(freePort());
        server_ = std::make_unique<CorvaneProcess>(*folders_,
                                                   std::vector<std::string>{"--mode", "daemon", "--port", port_});
        ASSERT_TRUE(server_->waitForLog("Server running")) << server_->output();
    }
    static void TearDownTestSuite() {
        server_->signal(SIGTERM);
        server_->waitExit();
        server_.reset();
        folders_.reset();
        emulator_.reset();
    }

    static HttpAnswer send(const std::string& method, const std::string& path, const std::string& body = "",
                           const std::string& from = "") {
        HttpRequest request;
        request.method = method;
        request.url = "http://127.0.0.1:" + port_ + path;
        request.body = body;
        request.fromAddress = from;
        return httpRequest(request);
    }

    static std::unique_ptr<EmulatorProcess> emulator_;
    static std::unique_ptr<CorvaneFolders> folders_;
    static std::unique_ptr<CorvaneProcess> server_;
    static std::string port_;
};

std::unique_ptr<EmulatorProcess> CorvaneHttpTest::emulator_;
std::unique_ptr<CorvaneFolders> CorvaneHttpTest::folders_;
std::unique_ptr<CorvaneProcess> CorvaneHttpTest::server_;
std::string CorvaneHttpTest::port_;

struct Exchange {
    std::string method;
    std::string path;
    long status;
    std::string body;
};

TEST_F(CorvaneHttpTest, AnswersAsTheDispatchersSay) {
    const Exchange exchanges[] = {
        {"GET", "/", 200, "Corvane Alive"},
        {"GET", "/getStatus", 200, "Corvane Alive"},
        {"OPTIONS", "/getStatus", 400, "Method OPTIONS is not supported"},
        {"PUT", "/getStatus", 400, "Error : Unknown request"},
        {"DELETE", "/", 400, "Error : Unknown request"},
        {"GET", "/getDevices/", 404, "<html><body>Error : Unknown request /getDevices/</body></html>"},
        {"GET", "/x%3Cscript%3E%22%26", 404,
         "<html><body>Error : Unknown request /x&lt;script&gt;&quot;&amp;</body></html>"},
        {"POST", "/nothingHere", 400, "Error : Unknown request /nothingHere"},
    };
    for (const Exchange& exchange : exchanges) {
        const HttpAnswer answer = send(exchange.method, exchange.path, exchange.method == "POST" ? "{}" : "");
        EXPECT_EQ(answer.status, exchange.status) << exchange.method << " " << exchange.path;
        EXPECT_EQ(answer.body, exchange.body) << exchange.method << " " << exchange.path;
        EXPECT_EQ(answer.headers.count("content-type"), 0u) << exchange.path;
    }
    // A forged line in the URL stays inside its own log line.
    send("GET", "/a%0A17/Dec/2026%20forged");
    EXPECT_TRUE(server_->waitForLog("Request for url: '/a\\n17/Dec/2026 forged'")) << server_->log();
}

TEST_F(CorvaneHttpTest, HostInterfacesAndDiskSpaceAreJson) {
    const HttpAnswer interfaces = send("GET", "/getInterfaces");
    EXPECT_EQ(interfaces.status, 200);
    EXPECT_TRUE(nlohmann::json::parse(interfaces.body).is_array()) << interfaces.body;

    const HttpAnswer space = send("GET", "/getDiskSpace");
    EXPECT_EQ(space.status, 200);
    const auto document = nlohmann::json::parse(space.body);
    EXPECT_EQ(document.at("unit"), "GB");
    EXPECT_TRUE(document.contains("available_space"));
}

TEST_F(CorvaneHttpTest, ImagesComeWholeFromTheImageFolderOnly) {
    const HttpAnswer image = send("GET", "/img/picture.png");
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body.size(), kImageSize);
    EXPECT_TRUE(image.body == imageBytes());

    for (const char* path : {"/img/missing.png", "/img/../secret", "/img/%2e%2e/secret", "/img/..%5Csecret",
                             "/img/a/../../secret", "/other/img/picture.png", "/img/", "/img//etc/passwd",
                             "/img/outside.png", "/img/up/secret", "/img/inner.png"}) {
        const HttpAnswer refused = send("GET", path);
        EXPECT_EQ(refused.status, 404) << path;
        EXPECT_EQ(refused.body, kNotFoundPage) << path;
    }
}

TEST_F(CorvaneHttpTest, BodiesAboveOneMebibyteAreRefused) {
    const std::string big(2 * 1024 * 1024, 'a');
    HttpRequest withLength;
    withLength.method = "POST";
    withLength.url = "http://127.0.0.1:" + port_ + "/search";
    withLength.body = big;
    withLength.waitForContinue = true;
    const HttpAnswer declared = httpRequest(withLength);
    EXPECT_EQ(declared.status, 413);
    EXPECT_EQ(declared.body, "Request body too large");

    HttpRequest chunked;
    chunked.method = "POST";
    chunked.url = "http://127.0.0.1:" + port_ + "/search";
    chunked.body = big;
    chunked.chunked = true;
    const HttpAnswer streamed = httpRequest(chunked);
    EXPECT_EQ(streamed.status, 413);
    EXPECT_EQ(streamed.body, "Request body too large");
}

TEST_F(CorvaneHttpTest, ChangesAreRefusedToOtherClientsReadsAreNot) {
    for (const auto& [method, path] : {std::pair<std::string, std::string>{"POST", "/startCapture"},
                                       {"POST", "/restoreNerivo"},
                                       {"POST", "/analyzeCapture"},
                                       {"GET", "/cleanup"},
                                       {"GET", "/stopCaptureAll"}}) {
        HttpRequest request;
        request.method = method;
        request.url = "http://127.0.0.1:" + port_ + path;
        request.body = std::string(3 * 1024 * 1024, 'x');
        request.fromAddress = "127.0.0.2";
        request.waitForContinue = true;
        const HttpAnswer refused = httpRequest(request);
        EXPECT_EQ(refused.status, 403) << path;
        EXPECT_EQ(refused.body, "Error : Not allowed from this address") << path;
    }
    EXPECT_EQ(send("GET", "/getStatus", "", "127.0.0.2").body, "Corvane Alive");
    EXPECT_NE(send("POST", "/startCapture", "{}").status, 403);
}

TEST(CorvaneAllowedClientTest, ListedClientGetsItsReply) {
    EmulatorProcess emulator;
    CorvaneFolders folders;
    const std::string port = std::to_string(freePort());
    writeWholeFile(folders.path("f.yml"), "general:\n  mode: daemon\nserver:\n  host: 127.0.0.1\n  port: " + port +
                                              "\n  allowed_clients: [127.0.0.2]\n");
    CorvaneProcess server(folders, {"--config", folders.path("f.yml")});
    ASSERT_TRUE(server.waitForLog("Server running")) << server.output();
    HttpRequest request;
    request.method = "POST";
    request.url = "http://127.0.0.1:" + port + "/startCapture";
    request.body = "{}";
    request.fromAddress = "127.0.0.2";
    const HttpAnswer answer = httpRequest(request);
    EXPECT_NE(answer.status, 403);
    EXPECT_NE(answer.body, "Error : Not allowed from this address");
    request.fromAddress = "127.0.0.3";
    EXPECT_EQ(httpRequest(request).status, 403);
}

}  // namespace
}  // namespace corvane::testing
