// Bound to every address, the server takes a request from any address of
// its machine as the machine's own; bound to one, only that one and
// 127.0.0.1. Traffic stays on loopback: 127.0.0.5 is an address of lo's
// network, the other addresses of the machine are put to the rule only.

#include "host/own_addresses.h"
#include "http/access_rule.h"
#include "server_on_loopback.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane::testing {
namespace {

using nerivo::testing::HttpAnswer;
using nerivo::testing::HttpRequest;

HttpAnswer askFrom(const ServerOnLoopback& server, const std::string& fromAddress) {
    HttpRequest request;
    request.url = server.url("/nothingHere");
    request.fromAddress = fromAddress;
    return nerivo::testing::httpRequest(request);
}

std::string addressOf(const std::string& network) { return network.substr(0, network.find('/')); }

class OwnAddressesTest : public ::testing::Test {
protected:
    void TearDown() override { Configuration::instance().setBindAll(false); }
};

TEST_F(OwnAddressesTest, BoundToAllEveryAddressOfTheMachineIsItsOwn) {
    const std::vector<std::string> own = ownAddressNetworks();
    ASSERT_NE(std::find(own.begin(), own.end(), "127.0.0.1/8"), own.end());
    {
        const ServerOnLoopback server([](const std::string&) { Configuration::instance().setBindAll(true); });
        const HttpAnswer answer = askFrom(server, "127.0.0.5");
        EXPECT_NE(answer.status, 403) << answer.body;
        EXPECT_NE(answer.status, 0) << answer.error;
        for (const std::string& network : own) {
            EXPECT_TRUE(isAllowedClient(addressOf(network))) << network;
        }
        EXPECT_FALSE(isAllowedClient("192.0.2.7"));
        EXPECT_FALSE(isAllowedClient("2001:db8::7"));
    }
    Configuration::instance().setBindAll(false);
    const ServerOnLoopback server;
    EXPECT_EQ(askFrom(server, "127.0.0.5").status, 403);
    for (const std::string& network : own) {
        const std::string address = addressOf(network);
        EXPECT_EQ(isAllowedClient(address), address == "127.0.0.1") << network;
    }
}

}  // namespace
}  // namespace corvane::testing
