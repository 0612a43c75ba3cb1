// Allowed-client entries: single addresses and CIDR networks of both
// families, with IPv4 peers seen through a dual-stack socket.

#include "core/client_network.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Parses each entry, then asks the network about one client text. Rows expecting false still need
// an entry that parses; what fails there is the client.
TEST(ClientNetworkTest, MatchesByPrefix) {
    struct Case {
        const char* entry;
        const char* client;
        bool within;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.0/8", "127.0.0.2", true},
        {"127.0.0.0/8", "127.255.255.255", true},
        {"127.0.0.0/8", "128.0.0.1", false},
        {"10.20.0.0/14", "10.23.255.1", true},
        {"10.20.0.0/14", "10.24.0.1", false},
        // Host bits in the entry are ignored, as routers and firewalls do.
        {"192.168.1.77/24", "192.168.1.5", true},
        {"192.168.1.7/32", "192.168.1.7", true},
        {"192.168.1.7/32", "192.168.1.8", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        // An IPv4 network is no IPv6 one, even with prefix 0.
        {"0.0.0.0/0", "2001:db8::1", false},
        {"::/0", "2001:db8::1", true},
        {"::/0", "10.0.0.1", true},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"2001:db8::/33", "2001:db8:7fff::1", true},
        {"2001:db8::/33", "2001:db8:8000::1", false},
        {"2001:db8::5/128", "2001:db8::5", true},
        {"2001:db8::5/128", "2001:db8::6", false},
        {"::1", "::1", true},
        {"::1", "127.0.0.1", false},
        // IPv4 peers that reach a dual-stack socket.
        {"127.0.0.0/8", "::ffff:127.0.0.2", true},
        {"10.1.2.3", "::ffff:10.1.2.3", true},
        {"10.1.2.3", "::ffff:10.1.2.4", false},
        {"::ffff:10.0.0.0/104", "10.9.9.9", true},
        // Not addresses.
        {"127.0.0.0/8", "", false},
        {"127.0.0.0/8", "localhost", false},
        {"127.0.0.0/8", "127.0.0.2/8", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.entry) + " holds " + test.client);
        const std::optional<ClientNetwork> network = ClientNetwork::parse(test.entry);
        // Must stop the test, as the next line dereferences the optional.
        ASSERT_TRUE(network.has_value());
        EXPECT_EQ(network->contains(test.client), test.within);
    }
}

// The prefix must be plain decimal within the family's width: 33 and 129 are one too many, "0008"
// is refused although its value is 8, and the last entry overflows 64 bits.
TEST(ClientNetworkTest, RefusesWhatIsNoAddressOrNetwork) {
    for (const char* entry :
         {"", "everyone", "localhost", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/-1", "10.0.0.0/+8", "10.0.0.0/8x",
          "10.0.0.0/ 8", " 10.0.0.0/8", "10.0.0.0/8/8", "10.0.0.0/0008", "10.0.0/8", "256.0.0.0/8", "10.0.0.0.0",
          "::/129", "2001:db8::/1280", "2001:db8:::/32", "fe80::1%lo", "/8", "10.0.0.0/99999999999999999999"}) {
        EXPECT_FALSE(ClientNetwork::parse(entry).has_value()) << "'" << entry << "'";
    }
}

TEST(ClientNetworkTest, ATextHoldingANulIsRefusedWholeNotReadUpToIt) {
    using namespace std::string_literals;
    for (const std::string& entry : {"127.0.0.9\0/8"s, "127.0.0.9\0"s, "127.0.0.0/8\0"s, "::1\0/0"s, "\0"s}) {
        EXPECT_FALSE(ClientNetwork::parse(entry).has_value()) << entry.size();
    }
    const std::optional<ClientNetwork> network = ClientNetwork::parse("127.0.0.0/8");
    ASSERT_TRUE(network.has_value());
    EXPECT_FALSE(network->contains("127.0.0.9\0junk"s));
}

}  // namespace
