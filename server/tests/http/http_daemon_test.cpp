// The daemon and both dispatchers with routes made for the test, over
// loopback: what a throwing or empty handler answers, and how bodies reach
// a POST handler.

#include "corvane_process.h"
#include "http/http_daemon.h"
#include "http/replies.h"
#include "http_client.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace corvane::testing {
namespace {

using nerivo::testing::HttpAnswer;
using nerivo::testing::HttpRequest;
using nerivo::testing::httpRequest;

// Expected word for word wherever a handler leaves nothing better to say: an exception that is not
// a std::exception, an empty reply, or a status replyText does not accept.
const std::string kInternalError = "Sorry! Internal Server Error. Please retry later";

// Each test gets its own route table, daemon and port, so no test depends on what another has
// started or stopped.
class HttpDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        routes_.addGet("/throws", [](const Request&) -> Response { throw std::runtime_error("bad <thing> & more"); });
        // An int has no what() text, so the answer can only be the general message, unlike the
        // runtime_error above.
        routes_.addGet("/throwsOther", [](const Request&) -> Response { throw 42; });
        routes_.addGet("/empty", [](const Request&) { return replyText("", 200); });
        // The explicit length 5 keeps the NUL inside the string. The client is expected to see
        // only "ab", so the body ends at the first NUL.
        routes_.addGet("/nul", [](const Request&) { return replyText(std::string("ab\0cd", 5), 201); });
        routes_.addGet("/arguments", [](const Request& request) {
            return replyText(request.argument("a").value_or("none") + "|" + request.clientAddress, 200);
        });
        routes_.addPost("/throws", [](const Request&, RequestState&, PostReply&) {
            throw std::invalid_argument("bad <json>");
        });
        // Answers with the size alone, so one lost byte of a large body shows while the answer
        // stays short.
        routes_.addPost("/echo", [](const Request& request, RequestState&, PostReply& reply) {
            reply.text = std::to_string(request.body.size());
            reply.status = 201;
        });
        port_ = freePort();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // daemon that did not start.
        ASSERT_TRUE(daemon_.start(std::string("127.0.0.1"), static_cast<uint16_t>(port_)));
    }

    HttpAnswer send(const std::string& method, const std::string& path, const std::string& body = "") const {
        HttpRequest request;
        request.method = method;
        request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
        request.body = body;
        return httpRequest(request);
    }

    // Must stay declared before daemon_, which is constructed from it. SetUp adds the routes only
    // after that construction.
    RouteTable routes_;
    HttpDaemon daemon_{routes_};
    int port_ = 0;
};

// The exception's text reaches the client on both methods, but only GET puts it into an HTML page
// and escapes it. For POST, "bad <json>" arrives unchanged as plain text.
TEST_F(HttpDaemonTest, HandlerFailuresBecomeInternalErrors) {
    struct Case {
        const char* method;
        const char* path;
        long status;
        std::string body;
    } const cases[] = {
        {"GET", "/throws", 500, "<html><body>bad &lt;thing&gt; &amp; more</body></html>"},
        {"POST", "/throws", 500, "bad <json>"},
        {"GET", "/throwsOther", 500, kInternalError},
        {"GET", "/empty", 500, kInternalError},
        {"GET", "/nul", 201, "ab"},
    };
    for (const Case& given : cases) {
        const HttpAnswer answer = send(given.method, given.path, "{}");
        EXPECT_EQ(answer.status, given.status) << given.method << " " << given.path;
        EXPECT_EQ(answer.body, given.body) << given.method << " " << given.path;
    }
}

TEST_F(HttpDaemonTest, HandlersSeeArgumentsClientAndWholeBody) {
    // The argument arrives decoded, so "x%20y" is read as "x y".
    EXPECT_EQ(send("GET", "/arguments?a=x%20y&b=2").body, "x y|127.0.0.1");
    // Both sides of the limit: a body of exactly kMaxBodySize bytes arrives whole, and one byte
    // more is refused with 413.
    const HttpAnswer exact = send("POST", "/echo", std::string(RequestState::kMaxBodySize, 'b'));
    EXPECT_EQ(exact.status, 201);
    EXPECT_EQ(exact.body, std::to_string(RequestState::kMaxBodySize));
    EXPECT_EQ(send("POST", "/echo", std::string(RequestState::kMaxBodySize + 1, 'b')).status, 413);
}

TEST_F(HttpDaemonTest, StopsAndStartsAgain) {
    EXPECT_TRUE(daemon_.isRunning());
    daemon_.stop();
    EXPECT_FALSE(daemon_.isRunning());
    // Status 0 means that no HTTP answer came at all, as opposed to an error answer from a daemon
    // still listening.
    EXPECT_EQ(send("GET", "/nul").status, 0);
    // The same object starts again on the same port, and "/nul" answers without its route being
    // added a second time.
    ASSERT_TRUE(daemon_.start(std::string("127.0.0.1"), static_cast<uint16_t>(port_)));
    EXPECT_EQ(send("GET", "/nul").status, 201);
}

TEST(RepliesTest, FormsAndEscaping) {
    const Response text = replyText("abc", 201);
    EXPECT_EQ(text.status, 201u);
    EXPECT_EQ(text.body, "abc");
    // A status of 0 or below is not passed on: the reply becomes a 500, and its text is replaced
    // too.
    EXPECT_EQ(replyText("abc", 0).body, kInternalError);
    EXPECT_EQ(replyText("abc", -4).status, 500u);

    const Response html = replyHtml("x", 404);
    EXPECT_EQ(html.status, 404u);
    EXPECT_EQ(html.body, "<html><body>x</body></html>");

    const Response page = replyErrorPage("Title", "Message", 200);
    // rfind with position 0 can only match at the very start, so this is a test for a prefix.
    EXPECT_EQ(page.body.rfind("<html><body><html><head><style>body {margin: 5em;", 0), 0u);
    EXPECT_NE(page.body.find("<h2>Title</h2><p>Message</p>"), std::string::npos);
    EXPECT_NE(page.body.find("target=\"_blank\">Get Support</a></body></html></body></html>"), std::string::npos);

    // Each character is escaped once: "<" gives "&lt;" and not "&amp;lt;", which a later
    // replacement of "&" would make of it.
    EXPECT_EQ(escapeHtml("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

}  // namespace
}  // namespace corvane::testing
