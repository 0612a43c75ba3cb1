// Which Elasticsearch hosts and ports a capture request may name.

#include "requests/elasticaddress.h"

#include <gtest/gtest.h>

namespace {

// A table row pairs a text with the verdict isPlainHost must give. An IPv6 address passes in
// brackets and is refused bare, since its colons would run into the port.
TEST(ElasticAddress, PlainHostsOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"localhost", true},
        {"es-1.lab.example", true},
        {"127.0.0.1", true},
        {"[::1]", true},
        {"[fe80::1]", true},
        {"a", true},
        {std::string(63, 'a') + ".b", true},
        {"", false},
        {"::1", false},
        {"[nope]", false},
        {"host/path", false},
        {"user@host", false},
        {"host?x=1", false},
        {"host#frag", false},
        {"host:9200", false},
        {"host name", false},
        {"-host", false},
        {"host-", false},
        {"a..b", false},
        {"host.", false},
        {std::string(64, 'a'), false},
        {"ho\xC3\xA9st", false},
        {std::string("127.0.0.1\0/x", 12), false},
    };
    for (const auto& [host, accepted] : cases) {
        EXPECT_EQ(isPlainHost(host), accepted) << host;
    }
}

TEST(ElasticAddress, DecimalPortsFromOneTo65535) {
    // 65535 and 65536 bracket the upper limit. "+80" and " 80" are forms that the usual number
    // conversions take, so the check has to look at the characters as well as the value.
    const std::pair<std::string, bool> cases[] = {
        {"9200", true}, {"1", true},    {"65535", true}, {"0", false},    {"65536", false}, {"", false},
        {"-1", false},  {"+80", false}, {" 80", false},  {"80/x", false}, {"0x50", false},  {"999999", false},
    };
    for (const auto& [port, accepted] : cases) {
        EXPECT_EQ(isDecimalPort(port), accepted) << port;
    }
}

TEST(ElasticAddress, RefusalNamesWhatIsWrong) {
    EXPECT_NO_THROW(checkElasticAddress("localhost", "9200"));
    // FAIL returns from the test, so a host that gets through also skips the port case below.
    try {
        checkElasticAddress("evil.example/x?", "9200");
        FAIL() << "accepted";
    } catch (const RequestRefused& refused) {
        EXPECT_STREQ(refused.what(), "Elasticsearch host [evil.example/x?] is not a host name or IP address");
    }
    try {
        // The host is a good one here, so the refusal can come from the port alone.
        checkElasticAddress("localhost", "92a");
        FAIL() << "accepted";
    } catch (const RequestRefused& refused) {
        EXPECT_STREQ(refused.what(), "Elasticsearch port [92a] is not a port number from 1 to 65535");
    }
}

}  // namespace
