// The built program's HTTP interface over loopback: the routes it answers
// now, what the dispatchers answer themselves, images, body bounds and the
// access rule (127.0.0.2 and up stand for other hosts).

#include "corvane_process.h"
#include "emulator_process.h"
#include "http_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

using nerivo::testing::EmulatorProcess;
using nerivo::testing::HttpAnswer;
using nerivo::testing::httpGet;
using nerivo::testing::HttpRequest;
using nerivo::testing::httpRequest;

// Length of the test picture. The image tests compare replies with it, so a body cut short or
// padded shows at once.
constexpr size_t kImageSize = 100000;
const std::string kNotFoundPage =
    "<html><head><title>File not found</title></head><body>File not found</body></html>";

// Builds the picture's content from the index alone, so a test can call it again to get the
// expected bytes. 251 is prime, so each run of 251 bytes holds every value from 0 to 250 once: 0,
// 131, 11 (262 - 251), 142 and so on. The very first byte is zero, so code that handled the file
// as a C string would return nothing. The period divides no power of two, so a buffer-sized block
// sent twice or left out shifts the pattern and fails the comparison.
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
    // Everything the server is given exists before it starts: the emulator, the folders and their
    // files, then the port.
    static void SetUpTestSuite() {
        emulator_ = std::make_unique<EmulatorProcess>();
        folders_ = std::make_unique<CorvaneFolders>();
        writeWholeFile(folders_->work() + "/img/picture.png", imageBytes());
        // Lies one level above the image folder, so the paths that climb out of it have a real
        // target: their 404 means refused, not merely absent.
        writeWholeFile(folders_->work() + "/secret", "secret");
        // Links below the image folder lead nowhere, not even to an image.
        ::symlink("../secret", (folders_->work() + "/img/outside.png").c_str());
        ::symlink("..", (folders_->work() + "/img/up").c_str());
        ::symlink("picture.png", (folders_->work() + "/img/inner.png").c_str());
        // Kept as text because it is used twice, as a command-line argument here and in the URLs
        // the tests build.
        port_ = std::to_string(freePort());
        server_ = std::make_unique<CorvaneProcess>(*folders_,
                                                   std::vector<std::string>{"--mode", "daemon", "--port", port_});
        // Holds the tests back until the server says it runs, as an earlier request could find no
        // one listening.
        ASSERT_TRUE(server_->waitForLog("Server running")) << server_->output();
    }
    // Undoes the set-up in reverse. The process has to be gone before its folders are.
    static void TearDownTestSuite() {
        server_->signal(SIGTERM);
        server_->waitExit();
        server_.reset();
        folders_.reset();
        emulator_.reset();
    }

    // Sends one request and returns the answer. An empty `from` names no source address, and the
    // tests count such a request as the machine's own. Tests that need chunked sending or
    // waitForContinue fill an HttpRequest themselves.
    static HttpAnswer send(const std::string& method, const std::string& path, const std::string& body = "",
                           const std::string& from = "") {
        HttpRequest request;
        request.method = method;
        request.url = "http://127.0.0.1:" + port_ + path;
        request.body = body;
        request.fromAddress = from;
        return httpRequest(request);
    }

    // Static because the test framework makes a new fixture object for each test, while the server
    // has to outlive them all.
    static std::unique_ptr<EmulatorProcess> emulator_;
    static std::unique_ptr<CorvaneFolders> folders_;
    static std::unique_ptr<CorvaneProcess> server_;
    static std::string port_;
};

std::unique_ptr<EmulatorProcess> CorvaneHttpTest::emulator_;
std::unique_ptr<CorvaneFolders> CorvaneHttpTest::folders_;
std::unique_ptr<CorvaneProcess> CorvaneHttpTest::server_;
std::string CorvaneHttpTest::port_;

// One request and the exact status and whole body expected for it.
struct Exchange {
    std::string method;
    std::string path;
    long status;
    std::string body;
};

TEST_F(CorvaneHttpTest, AnswersAsTheDispatchersSay) {
    // Unknown requests are answered by method: GET gets 404 and an HTML page naming the path, POST
    // gets 400 and plain text naming it, PUT and DELETE get 400 without the path. The escaped row
    // decodes to /x<script>"& and must come back with its markup characters as entities, since the
    // path is put into HTML.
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
        // No reply in the table declares a content type, not even the HTML ones. The name is
        // looked up in lower case.
        EXPECT_EQ(answer.headers.count("content-type"), 0u) << exchange.path;
    }
    // A forged line in the URL stays inside its own log line.
    send("GET", "/a%0A17/Dec/2026%20forged");
    EXPECT_TRUE(server_->waitForLog("Request for url: '/a\\n17/Dec/2026 forged'")) << server_->log();
}

TEST_F(CorvaneHttpTest, HostInterfacesAndDiskSpaceAreJson) {
    const HttpAnswer interfaces = send("GET", "/getInterfaces");
    EXPECT_EQ(interfaces.status, 200);
    // Malformed JSON makes parse throw, which fails the test. An empty array passes, as the
    // interfaces depend on the host.
    EXPECT_TRUE(nlohmann::json::parse(interfaces.body).is_array()) << interfaces.body;

    const HttpAnswer space = send("GET", "/getDiskSpace");
    EXPECT_EQ(space.status, 200);
    const auto document = nlohmann::json::parse(space.body);
    EXPECT_EQ(document.at("unit"), "GB");
    // Only the presence of the value is checked, because the free space differs between machines.
    EXPECT_TRUE(document.contains("available_space"));
}

TEST_F(CorvaneHttpTest, ImagesComeWholeFromTheImageFolderOnly) {
    const HttpAnswer image = send("GET", "/img/picture.png");
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body.size(), kImageSize);
    // Compared inside EXPECT_TRUE so that a failure does not print both 100000-byte strings.
    EXPECT_TRUE(image.body == imageBytes());

    // Covers a missing file, climbing out with plain, percent-encoded and backslash separators, a
    // wrong prefix, the folder itself, an absolute path and the three links. inner.png points to a
    // picture that is served under its own name, so its 404 shows that the link itself is refused.
    for (const char* path : {"/img/missing.png", "/img/../secret", "/img/%2e%2e/secret", "/img/..%5Csecret",
                             "/img/a/../../secret", "/other/img/picture.png", "/img/", "/img//etc/passwd",
                             "/img/outside.png", "/img/up/secret", "/img/inner.png"}) {
        const HttpAnswer refused = send("GET", path);
        EXPECT_EQ(refused.status, 404) << path;
        // The same page answers each case, so a client cannot tell a refused path from a missing
        // file.
        EXPECT_EQ(refused.body, kNotFoundPage) << path;
    }
}

TEST_F(CorvaneHttpTest, BodiesAboveOneMebibyteAreRefused) {
    // 2097152 bytes, twice the bound. Both ways of sending use it.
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
    // A chunked request declares no total length, so the server can find the excess only by
    // counting what arrives.
    chunked.chunked = true;
    const HttpAnswer streamed = httpRequest(chunked);
    EXPECT_EQ(streamed.status, 413);
    EXPECT_EQ(streamed.body, "Request body too large");
}

struct Route {
    std::string method;
    std::string path;
};

// Every route the server has, besides the liveness answers and the images.
const Route kKeptRoutes[] = {
    {"GET", "/getCapture?start_ts=0&end_ts=4000000000"},
    {"GET", "/getInterfaces"},
    {"GET", "/getNerivos"},
    {"GET", "/getDiskSpace"},
    {"GET", "/getDevices"},
    {"GET", "/getCMStatus"},
    {"GET", "/getNerivoFirmwares"},
    {"GET", "/getAvailability"},
    {"GET", "/getLastSession"},
    {"GET", "/stopCaptureAll"},
    {"GET", "/addFile"},
    {"GET", "/cleanup"},
    {"GET", "/cleanupElasticsearch"},
    {"GET", "/nothingHere"},
    {"POST", "/search"},
    {"POST", "/startCapture"},
    {"POST", "/analyzeCapture"},
    {"POST", "/restartNerivo"},
    {"POST", "/saveNerivo"},
    {"POST", "/setDeviceTime"},
    {"POST", "/updateNerivoFirmware"},
    {"POST", "/getNerivoFirmwareUpdateStatus"},
    {"POST", "/restoreNerivo"},
};

// Asks for each route twice, first as another host and then as the machine itself, so a 403 is
// shown to depend on the address. /nothingHere is among them: another host gets 403 for an unknown
// path too.
TEST_F(CorvaneHttpTest, OtherHostsGetOnlyLivenessAndImages) {
    for (const Route& route : kKeptRoutes) {
        SCOPED_TRACE(route.method + " " + route.path);
        HttpRequest request;
        request.method = route.method;
        request.url = "http://127.0.0.1:" + port_ + route.path;
        // Refused before the body is read: a body above the bound gets 403,
        // not 413.
        request.body = route.method == "POST" ? std::string(3 * 1024 * 1024, 'x') : "";
        request.fromAddress = "127.0.0.2";
        request.waitForContinue = route.method == "POST";
        const HttpAnswer refused = httpRequest(request);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(refused.body, "Error : Not allowed from this address");

        const HttpAnswer local = send(route.method, route.path, route.method == "POST" ? "{}" : "");
        // Any other status will do, since the route's own answer depends on its handler and on the
        // "{}" body.
        EXPECT_NE(local.status, 403);
        EXPECT_NE(local.body, "Error : Not allowed from this address");
    }
    EXPECT_EQ(send("GET", "/", "", "127.0.0.2").body, "Corvane Alive");
    EXPECT_EQ(send("GET", "/getStatus", "", "127.0.0.2").body, "Corvane Alive");
    const HttpAnswer image = send("GET", "/img/picture.png", "", "127.0.0.2");
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body.size(), kImageSize);
}

// One server per allowed-client list, asked from several loopback hosts.
TEST(CorvaneAllowedClientTest, ListedAddressesAndNetworksGetTheirReply) {
    // `allowed` is YAML text, placed unchanged after the allowed_clients key.
    struct Case {
        const char* allowed;
        std::vector<std::string> admitted;
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {"[127.0.0.2]", {"127.0.0.2"}, {"127.0.0.3"}},
        {"[127.0.0.0/8]", {"127.0.0.2", "127.0.0.3", "127.1.2.3"}, {}},
        {"[\"10.0.0.0/8\", \"2001:db8::/32\", \"127.0.0.2/31\"]", {"127.0.0.2", "127.0.0.3"}, {"127.0.0.4"}},
    };
    // Shared by the servers, which run one after another. Folders, port and server are new in each
    // round.
    EmulatorProcess emulator;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.allowed);
        CorvaneFolders folders;
        const std::string port = std::to_string(freePort());
        writeWholeFile(folders.path("f.yml"), "general:\n  mode: daemon\nserver:\n  host: 127.0.0.1\n  port: " +
                                                  port + "\n  allowed_clients: " + test.allowed + "\n");
        CorvaneProcess server(folders, {"--config", folders.path("f.yml")});
        ASSERT_TRUE(server.waitForLog("Server running")) << server.output();
        const auto ask = [&](const std::string& from, const Route& route) {
            HttpRequest request;
            request.method = route.method;
            request.url = "http://127.0.0.1:" + port + route.path;
            request.body = route.method == "POST" ? "{}" : "";
            request.fromAddress = from;
            return httpRequest(request);
        };
        for (const Route& route : {Route{"POST", "/startCapture"}, Route{"GET", "/getNerivos"}}) {
            for (const std::string& from : test.admitted) {
                SCOPED_TRACE(from + " " + route.path);
                const HttpAnswer answer = ask(from, route);
                EXPECT_NE(answer.status, 403);
                EXPECT_NE(answer.body, "Error : Not allowed from this address");
            }
            for (const std::string& from : test.refused) {
                SCOPED_TRACE(from + " " + route.path);
                EXPECT_EQ(ask(from, route).status, 403);
            }
        }
    }
}

// The daemon listens on IPv4: an IPv6 entry outside the IPv4-mapped block
// admits no one, and the start says so for each such entry.
TEST(CorvaneAllowedClientTest, EntriesNoPeerCanComeFromAreWarnedOfAtStart) {
    struct Entry {
        std::string text;
        bool warned;
    };
    const Entry entries[] = {
        {"::1", true},
        {"fd00::/8", true},
        {"2001:db8::7", true},
        {"::ffff:127.0.0.2", false},
        {"::ffff:10.0.0.0/104", false},
        {"::/0", false},
        {"127.0.0.2", false},
        {"10.0.0.0/8", false},
    };
    std::string list;
    for (const Entry& entry : entries) {
        // Grows as ["::1" and then ["::1", "fd00::/8". The closing bracket is added when the file
        // is written.
        list += (list.empty() ? "[\"" : ", \"") + entry.text + "\"";
    }
    EmulatorProcess emulator;
    CorvaneFolders folders;
    const std::string port = std::to_string(freePort());
    writeWholeFile(folders.path("f.yml"), "general:\n  mode: daemon\nserver:\n  host: 127.0.0.1\n  port: " + port +
                                              "\n  allowed_clients: " + list + "]\n");
    CorvaneProcess server(folders, {"--config", folders.path("f.yml")});
    ASSERT_TRUE(server.waitForLog("Server running")) << server.output();
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.text);
        const std::string warning =
            "WARNING: [Set Up] Allowed client '" + entry.text + "' can never match: the server listens on IPv4 only";
        EXPECT_EQ(server.log().find(warning) != std::string::npos, entry.warned) << server.log();
        EXPECT_EQ(server.output().find(warning) != std::string::npos, entry.warned);
    }
}

}  // namespace
}  // namespace corvane::testing
