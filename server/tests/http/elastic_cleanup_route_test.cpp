// "/cleanupElasticsearch" over loopback against the Elasticsearch stand-in:
// which request each combination of arguments sends, how its answer is
// reported, and which addresses are refused before anything is sent.

#include "capture_roots_fixture.h"
#include "corvane_process.h"
#include "http/http_server.h"
#include "peers/elastic_standin.h"
#include "peers/sentinel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace corvane::testing {
namespace {

using Arguments = std::vector<std::pair<std::string, std::string>>;

// GoogleTest builds a new fixture object for each test, so standin_ starts with no recorded
// requests and the tests may assert that its list is still empty. As a member it exists before
// SetUp runs, which needs its address.
class ElasticCleanupRouteTest : public CaptureRootsTest {
protected:
    // The stand-in is the Elasticsearch of the configuration file.
    void SetUp() override {
        CaptureRootsTest::SetUp();
        Configuration::instance().setElasticsearchAddresses({standin_.base()});
    }
    void TearDown() override {
        // The configuration and the server are reached through instance() and outlive the test.
        // Without these resets, the address list or the analyzer settings of one test would still
        // hold in the next.
        Configuration::instance().setElasticsearchAddresses({});
        HttpServer::instance().setAnalyzerSettings(nullptr);
        CaptureRootsTest::TearDown();
    }

    nerivo::testing::HttpAnswer cleanup(Arguments arguments, const std::string& address = "") const {
        arguments.insert(arguments.begin(), {"es_addr", address.empty() ? standin_.base() : address});
        return server_->get("/cleanupElasticsearch" + queryOf(arguments));
    }

    ElasticStandin standin_;
};

constexpr char kDone[] = "Correctly performed Datasource cleanup";
// The same text is expected whether Elasticsearch answers with an error or the transfer itself
// fails.
constexpr char kFailed[] =
    "Unable to perform Datasource cleanup. Something failed. Please check your Datasource address and your connection";

TEST_F(ElasticCleanupRouteTest, EachCombinationSendsItsRequest) {
    struct Case {
        const char* title;
        Arguments arguments;
        std::string method;
        std::string path;
        std::string body;
    };
    // Without es_index the path falls back to "/ambrel*". A source or a full time range turns the
    // DELETE into a POST to _delete_by_query. In the last case the single bound is dropped and the
    // query matches on the source alone. Bodies are compared as text, so their uneven spacing is
    // part of the expectation.
    const std::vector<Case> cases = {
        {"address only: every index of the suite", {}, "DELETE", "/ambrel*", ""},
        {"an index", {{"es_index", "ambrel-1"}}, "DELETE", "/ambrel-1", ""},
        {"a time range", {{"start_ts", "1000"}, {"end_ts", "2000"}}, "POST", "/ambrel*/_delete_by_query",
         R"({"query": {"range" : {"@timestamp" : {"gte": "1000","lte": "2000"}}}})"},
        {"a source", {{"source", "eth0"}}, "POST", "/ambrel*/_delete_by_query",
         R"({ "query": { "match": { "INTERFACE": "eth0" }}})"},
        {"everything",
         {{"es_index", "ambrel-1"}, {"start_ts", "1000"}, {"end_ts", "2000"}, {"source", "eth0"}},
         "POST",
         "/ambrel-1/_delete_by_query",
         R"({"query": {"bool": {"must": {"term": {"INTERFACE": "eth0"}},"filter": {"range": {"@timestamp":{"gte": "1000","lte": "2000"}}}}}})"},
        {"a source and one bound", {{"source", "eth0"}, {"end_ts", "2000"}}, "POST", "/ambrel*/_delete_by_query",
         R"({ "query": { "match": { "INTERFACE": "eth0" }}})"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const size_t before = standin_.requests().size();
        const auto answer = cleanup(test.arguments);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, kDone);
        const auto requests = standin_.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, test.method);
        EXPECT_EQ(requests.back().path, test.path);
        EXPECT_EQ(requests.back().body, test.body);
    }
}

TEST_F(ElasticCleanupRouteTest, RefusalsSendNothing) {
    struct Case {
        const char* title;
        // nullopt leaves es_addr out of the query altogether, which is different from sending it
        // empty.
        std::optional<std::string> address;
        Arguments arguments;
        long status;
        std::string body;
    };
    const std::string known = "Error : es_addr is not a known Elasticsearch address";
    const std::string oneBound = "Error : start_ts and end_ts must be given together";
    const std::string port = standin_.base().substr(standin_.base().rfind(':'));
    const std::vector<Case> cases = {
        {"no address", std::nullopt, {}, 400, "Unable to perform Elasticsearch cleanup without an address"},
        {"an index and one bound", standin_.base(), {{"es_index", "ambrel"}, {"start_ts", "1000"}}, 500,
         "Internal Server Error while cleaning up Datasource"},
        {"a foreign host", "http://192.0.2.7" + port, {}, 400, known},
        {"another scheme", "ftp://127.0.0.1" + port, {}, 400, known},
        {"https where http is listed", "https://127.0.0.1" + port, {}, 400, known},
        {"a scheme in capitals", "HTTP://127.0.0.1" + port, {}, 400, known},
        {"no port", "http://127.0.0.1", {}, 400, known},
        {"a port that is no number", "http://127.0.0.1:92a0", {}, 400, known},
        {"user information", "http://me@127.0.0.1" + port, {}, 400, known},
        {"a path", standin_.base() + "/x", {}, 400, known},
        {"a query", standin_.base() + "?x=1", {}, 400, known},
        {"a blank", "http://127.0.0.1 " + port, {}, 400, known},
        // Loopback is no warrant: any local user may listen there.
        {"another loopback port", "http://127.0.0.1:" + std::to_string(freePort()), {}, 400, known},
        {"the configured address under another name", "http://localhost" + port, {}, 400, known},
        // Without an index or a source, one bound used to delete every index.
        {"only a start", standin_.base(), {{"start_ts", "1000"}}, 400, oneBound},
        {"only an end", standin_.base(), {{"end_ts", "2000"}}, 400, oneBound},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        Arguments arguments = test.arguments;
        if (test.address) {
            arguments.insert(arguments.begin(), {"es_addr", *test.address});
        }
        const auto answer = server_->get("/cleanupElasticsearch" + queryOf(arguments));
        EXPECT_EQ(answer.status, test.status);
        EXPECT_EQ(answer.body, test.body);
    }
    // Checked once for all cases together, so a failure here does not tell which case sent
    // something.
    EXPECT_TRUE(standin_.requests().empty());
}

TEST_F(ElasticCleanupRouteTest, AnswersByElasticsearchsAnswer) {
    struct Case {
        const char* title;
        unsigned status;
        Arguments arguments;
        long replyStatus;
        std::string reply;
    };
    // A 404 counts as done when an index is deleted, since it is gone either way, but as a failure
    // when it answers a query. Each case has its own index, so an answer set for one path cannot
    // serve another case.
    const std::vector<Case> cases = {
        {"index deletion refused", 500, {{"es_index", "a"}}, 503, kFailed},
        {"no index to delete", 404, {{"es_index", "b"}}, 200, kDone},
        {"accepted", 202, {{"es_index", "c"}}, 200, kDone},
        {"nothing found by a query", 404, {{"es_index", "d"}, {"source", "eth0"}}, 503, kFailed},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        // es_index has to be the first argument of each case, because the path is built from it.
        const std::string index = test.arguments.front().second;
        // A lone index is deleted directly, as "/a"; with a source as second argument the request
        // goes to "/d/_delete_by_query". The status must be set on the path the route will use.
        standin_.answer(test.arguments.size() == 1 ? "/" + index : "/" + index + "/_delete_by_query", test.status);
        const auto answer = cleanup(test.arguments);
        EXPECT_EQ(answer.status, test.replyStatus);
        EXPECT_EQ(answer.body, test.reply);
    }
}

TEST_F(ElasticCleanupRouteTest, IndexNamesThatWidenTheDeletionSendNothing) {
    // An empty es_index is refused, whereas a missing one means every index of the suite.
    // Elasticsearch reads "_all", wildcards, commas and a leading minus as index expressions, and
    // a slash or dots could alter the request path.
    for (const char* index : {"", "*", "ambrel*", "ambr?l", "_all", "-ambrel", ".", "..", "ambrel-1,ambrel-2",
                              "a b", "a/b", "a\nb"}) {
        SCOPED_TRACE(index);
        // Each name is tried as a plain deletion, with a source and with a time range, so the name
        // check must come before the kind of request is chosen.
        for (const Arguments& more : {Arguments{}, Arguments{{"source", "eth0"}},
                                      Arguments{{"start_ts", "1000"}, {"end_ts", "2000"}}}) {
            Arguments arguments = more;
            arguments.emplace_back("es_index", index);
            const auto answer = cleanup(arguments);
            EXPECT_EQ(answer.status, 400);
            EXPECT_EQ(answer.body, "Error : es_index is not the name of one index");
        }
    }
    EXPECT_TRUE(standin_.requests().empty());
}

TEST_F(ElasticCleanupRouteTest, AnAddressARequestNamedDoesNotWidenTheList) {
    // A capture or upload request names its own Elasticsearch; a client
    // that may send one must not thereby choose where deletions go.
    ElasticStandin named;
    const std::string base = named.base();
    auto analyzer = std::make_shared<Sentinel>();
    analyzer->es_host = "127.0.0.1";
    // The + 1 drops the colon here, since es_port holds the bare number.
    analyzer->es_port = base.substr(base.rfind(':') + 1);
    HttpServer::instance().setAnalyzerSettings(analyzer);
    const auto answer = cleanup({{"es_index", "ambrel-1"}}, base);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "Error : es_addr is not a known Elasticsearch address");
    EXPECT_TRUE(named.requests().empty());
    EXPECT_TRUE(standin_.requests().empty());
}

TEST_F(ElasticCleanupRouteTest, HttpsIsAcceptedWhereItIsListed) {
    // Listed as https only: the plain address is refused, the listed one is
    // tried (the stand-in speaks no TLS, so the transfer fails: 503).
    const std::string hostAndPort = standin_.base().substr(std::string("http://").size());
    // This replaces the list from SetUp, so the plain http address is no longer in it.
    Configuration::instance().setElasticsearchAddresses({"https://" + hostAndPort});
    EXPECT_EQ(cleanup({{"es_index", "ambrel-1"}}).status, 400);
    const auto answer = cleanup({{"es_index", "ambrel-1"}}, "https://" + hostAndPort);
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, kFailed);
}

TEST_F(ElasticCleanupRouteTest, RefusedPortAnswers503) {
    // Configured, but nothing listens there.
    const std::string silent = "http://127.0.0.1:" + std::to_string(freePort());
    // The silent address must be listed, or the route would answer 400 before trying to connect.
    Configuration::instance().setElasticsearchAddresses({standin_.base(), silent});
    const auto answer = server_->get("/cleanupElasticsearch" + queryOf({{"es_addr", silent}}));
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, kFailed);
}

}  // namespace
}  // namespace corvane::testing
