// The Elasticsearch client against a loopback stand-in: the exact requests,
// how answers and failures count, the size limits and the time-outs.

#include "elastic_standin.h"
#include "loopback_certificate.h"
#include "peers/elasticsearch.h"
#include "platform/unique_fd.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using nerivo::platform::UniqueFd;

const ElasticCredential kNone;

// A TCP port on loopback held by a socket that listens (accepting nothing,
// so connections complete and then hear nothing) or not (connections are
// refused).
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (listening) {
            ::listen(socket_.get(), 8);
        }
        socklen_t size = sizeof address;
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    UniqueFd socket_;
    uint16_t port_ = 0;
};

class ElasticsearchTest : public ::testing::Test {
protected:
    void TearDown() override { setElasticTimeouts(ElasticTimeouts{}); }

    ElasticSelection selection(std::optional<std::string> lower, std::optional<std::string> upper,
                               std::optional<std::string> interfaceName) const {
        return {std::string("ambrel*"), std::move(lower), std::move(upper), std::move(interfaceName)};
    }

    ElasticStandin standin_;
};

TEST_F(ElasticsearchTest, AddressesOfHostAndPort) {
    EXPECT_EQ(elasticBaseUrl("localhost", "9200"), "http://localhost:9200");
    EXPECT_EQ(elasticBulkUrl("localhost", "9200"), "http://localhost:9200/_bulk");
    EXPECT_EQ(elasticBaseUrl("10.1.2.3", "19200"), "http://10.1.2.3:19200");
}

TEST_F(ElasticsearchTest, EachRequestIsSentExactly) {
    struct Case {
        const char* title;
        std::function<bool(const std::string& base)> call;
        std::string method;
        std::string path;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"health", [](const std::string& b) { return elasticIsAlive(kNone, kNone, b); }, "GET", "/_cluster/health",
         ""},
        {"index deletion", [](const std::string& b) { return elasticDeleteIndex(kNone, kNone, b, "ambrel*"); },
         "DELETE", "/ambrel*", ""},
        {"index with separators",
         [](const std::string& b) { return elasticDeleteIndex(kNone, kNone, b, "a/b?c d#e%"); }, "DELETE",
         "/a%2Fb%3Fc%20d%23e%25", ""},
        {"index of dots", [](const std::string& b) { return elasticDeleteIndex(kNone, kNone, b, ".."); }, "DELETE",
         "/%2E%2E", ""},
        {"bounds and interface",
         [this](const std::string& b) {
             return elasticDeleteByQuery(kNone, kNone, b, selection("1000", "2000", "eth0"));
         },
         "POST", "/ambrel*/_delete_by_query",
         R"({"query": {"bool": {"must": {"term": {"INTERFACE": "eth0"}},"filter": {"range": {"@timestamp":{"gte": "1000","lte": "2000"}}}}}})"},
        {"bounds only",
         [this](const std::string& b) {
             return elasticDeleteByQuery(kNone, kNone, b, selection("1000", "2000", std::nullopt));
         },
         "POST", "/ambrel*/_delete_by_query", R"({"query": {"range" : {"@timestamp" : {"gte": "1000","lte": "2000"}}}})"},
        {"interface and a lower bound only",
         [this](const std::string& b) {
             return elasticDeleteByQuery(kNone, kNone, b, selection("1000", std::nullopt, "eth0"));
         },
         "POST", "/ambrel*/_delete_by_query", R"({ "query": { "match": { "INTERFACE": "eth0" }}})"},
        {"empty texts count as given",
         [this](const std::string& b) { return elasticDeleteByQuery(kNone, kNone, b, selection("", "", "")); },
         "POST", "/ambrel*/_delete_by_query",
         R"({"query": {"bool": {"must": {"term": {"INTERFACE": ""}},"filter": {"range": {"@timestamp":{"gte": "","lte": ""}}}}}})"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const size_t before = standin_.requests().size();
        EXPECT_TRUE(test.call(standin_.base()));
        const auto requests = standin_.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& request = requests.back();
        EXPECT_EQ(request.method, test.method);
        EXPECT_EQ(request.path, test.path);
        EXPECT_EQ(request.body, test.body);
        EXPECT_FALSE(request.hasHeader("authorization"));
        EXPECT_FALSE(request.hasHeader("access-control-allow-origin"));
        if (test.method == "POST") {
            EXPECT_EQ(request.headers.at("content-type"), "application/json");
            EXPECT_EQ(request.headers.at("content-length"), std::to_string(test.body.size()));
        }
    }
}

TEST_F(ElasticsearchTest, BasicAuthenticationOnlyWithCredentials) {
    const std::string base = standin_.base();
    // "user:password" is cut to 63 characters: 63 'u' and no colon left,
    // which libcurl sends as that user with an empty password ("uuu" is
    // "dXV1" in base64, ":" "Og==").
    std::string cutUser = "Basic ";
    for (int i = 0; i < 21; ++i) {
        cutUser += "dXV1";
    }
    cutUser += "Og==";
    const std::vector<std::tuple<ElasticCredential, ElasticCredential, std::optional<std::string>>> cases = {
        {std::string("elastic"), std::string("pw"), "Basic ZWxhc3RpYzpwdw=="},
        {std::nullopt, std::string("pw"), "Basic OnB3"},
        {std::string(70, 'u'), std::string("pw"), cutUser},
        {std::string(""), std::string(""), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& [user, password, authorization] : cases) {
        const size_t before = standin_.requests().size();
        ASSERT_TRUE(elasticIsAlive(user, password, standin_.base()));
        const auto requests = standin_.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& request = requests.back();
        if (authorization) {
            EXPECT_EQ(request.headers.at("authorization"), *authorization);
        } else {
            EXPECT_FALSE(request.hasHeader("authorization"));
        }
    }
}

TEST_F(ElasticsearchTest, AnInterfaceWithQuotesArrivesEscapedInValidJson) {
    const std::string name = "eth\"0\\ \n\t\x01 end";
    ASSERT_TRUE(elasticDeleteByQuery(kNone, kNone, standin_.base(), selection("1", "2", name)));
    ASSERT_TRUE(elasticDeleteByQuery(kNone, kNone, standin_.base(), selection(std::nullopt, std::nullopt, name)));
    const auto requests = standin_.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto both = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(both["query"]["bool"]["must"]["term"]["INTERFACE"], name);
    const auto match = nlohmann::json::parse(requests[1].body);
    EXPECT_EQ(match["query"]["match"]["INTERFACE"], name);
}

TEST_F(ElasticsearchTest, NothingToSelectSendsNothing) {
    EXPECT_FALSE(elasticDeleteByQuery(kNone, kNone, standin_.base(), selection(std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_FALSE(elasticDeleteByQuery(kNone, kNone, standin_.base(), selection("1", std::nullopt, std::nullopt)));
    EXPECT_FALSE(elasticIsAlive(kNone, kNone, ""));
    EXPECT_TRUE(standin_.requests().empty());
}

TEST_F(ElasticsearchTest, ARefusedConnectionIsFalse) {
    LoopbackPort closed(false);
    EXPECT_FALSE(elasticIsAlive(kNone, kNone, closed.base()));
    EXPECT_FALSE(elasticDeleteIndex(kNone, kNone, closed.base(), "ambrel"));
    EXPECT_FALSE(elasticDeleteByQuery(kNone, kNone, closed.base(), selection("1", "2", std::nullopt)));
}

TEST_F(ElasticsearchTest, AnswersCountByStatus) {
    struct Case {
        unsigned int status;
        bool alive;
        bool indexDeleted;
        bool queryDeleted;
    };
    const std::vector<Case> cases = {
        {200, true, true, true},   {201, true, true, true},    {404, true, true, false},
        {401, true, false, false}, {500, true, false, false}, {503, true, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.status);
        standin_.answer("/_cluster/health", test.status);
        standin_.answer("/logs", test.status);
        standin_.answer("/ambrel*/_delete_by_query", test.status);
        EXPECT_EQ(elasticIsAlive(kNone, kNone, standin_.base()), test.alive);
        EXPECT_EQ(elasticDeleteIndex(kNone, kNone, standin_.base(), "logs"), test.indexDeleted);
        EXPECT_EQ(elasticDeleteByQuery(kNone, kNone, standin_.base(), selection("1", "2", std::nullopt)),
                  test.queryDeleted);
    }
}

TEST_F(ElasticsearchTest, AddressesAndBodiesBeyondTheLimitAreNotSent) {
    // A base with a path of its own, so its length can be chosen.
    const auto baseOfUrlLength = [this](size_t urlLength, size_t suffixLength) {
        std::string base = standin_.base() + "/";
        return base + std::string(urlLength - suffixLength - base.size(), 'p');
    };
    const std::string health = "/_cluster/health";
    EXPECT_FALSE(elasticIsAlive(kNone, kNone, baseOfUrlLength(1024, health.size())));
    EXPECT_FALSE(elasticDeleteIndex(kNone, kNone, baseOfUrlLength(1024, 2), "x"));
    EXPECT_FALSE(elasticDeleteByQuery(kNone, kNone, baseOfUrlLength(1024, std::string("/x/_delete_by_query").size()),
                                      {std::string("x"), std::string("1"), std::string("2"), std::nullopt}));
    const std::string bodyStart = R"({ "query": { "match": { "INTERFACE": ")";
    const std::string bodyEnd = R"(" }}})";
    const std::string longName(1024 - bodyStart.size() - bodyEnd.size(), 'n');
    EXPECT_FALSE(elasticDeleteByQuery(kNone, kNone, standin_.base(), selection(std::nullopt, std::nullopt, longName)));
    EXPECT_TRUE(standin_.requests().empty());

    EXPECT_TRUE(elasticIsAlive(kNone, kNone, baseOfUrlLength(1023, health.size())));
    EXPECT_TRUE(elasticDeleteIndex(kNone, kNone, baseOfUrlLength(1023, 2), "x"));
    EXPECT_TRUE(elasticDeleteByQuery(kNone, kNone, standin_.base(),
                                     selection(std::nullopt, std::nullopt, longName.substr(1))));
    EXPECT_EQ(standin_.requests().size(), 3u);
}

TEST_F(ElasticsearchTest, AnUntrustedCertificateIsRefused) {
    const ElasticStandin::Tls tls{kLoopbackKey, kLoopbackCertificate};
    ElasticStandin secure(&tls);

    // The peer itself answers a client that does not verify it...
    std::unique_ptr<CURL, void (*)(CURL*)> unverified(curl_easy_init(), curl_easy_cleanup);
    const std::string url = secure.base() + "/_cluster/health";
    curl_easy_setopt(unverified.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(unverified.get(), CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(unverified.get(), CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(unverified.get(), CURLOPT_NOBODY, 1L);
    ASSERT_EQ(curl_easy_perform(unverified.get()), CURLE_OK);
    ASSERT_EQ(secure.requests().size(), 1u);

    // ...and our client, which verifies, gets nothing through.
    EXPECT_FALSE(elasticIsAlive(kNone, kNone, secure.base()));
    EXPECT_FALSE(elasticDeleteIndex(kNone, kNone, secure.base(), "ambrel"));
    EXPECT_FALSE(elasticDeleteByQuery(kNone, kNone, secure.base(), selection("1", "2", std::nullopt)));
    EXPECT_EQ(secure.requests().size(), 1u);
}

TEST_F(ElasticsearchTest, APeerThatNeverAnswersTimesOut) {
    setElasticTimeouts({1000ms, 300ms, 300ms});
    LoopbackPort silent(true);
    EXPECT_FALSE(elasticIsAlive(kNone, kNone, silent.base()));
    EXPECT_FALSE(elasticDeleteIndex(kNone, kNone, silent.base(), "ambrel"));
    EXPECT_FALSE(elasticDeleteByQuery(kNone, kNone, silent.base(), selection("1", "2", std::nullopt)));
}

}  // namespace
}  // namespace corvane::testing
