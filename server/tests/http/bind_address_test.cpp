// Where the HTTP server binds, over adapter lists made for the test, and
// starting the server twice.

#include "core/configuration.h"
#include "corvane_process.h"
#include "http/bind_address.h"
#include "http/http_server.h"
#include "http_client.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::testing {
namespace {

// One adapter for each situation the choice must handle: a link-local address ahead of an ordinary
// one, a single ordinary address, no address at all, and loopback. The tests pass this list in, so
// results don't depend on the machine's own network.
const HostAdapterList kAdapters = {
    {"eth0", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, {"169.254.3.4", "10.0.0.7"}},
    {"wlan0", {0x02, 0x11, 0x22, 0x33, 0x44, 0x66}, {"192.168.1.20"}},
    {"unplugged", {0x02, 0x11, 0x22, 0x33, 0x44, 0x77}, {}},
    {"lo", {}, {"127.0.0.1"}},
};

// Sets the binding settings for one test and puts the old ones back.
class BindAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configuration& configuration = Configuration::instance();
        savedHost_ = configuration.getHost();
        savedInterface_ = configuration.getInterfaceName();
        savedBindAll_ = configuration.isBindAll();
        savedPort_ = configuration.getPort();
        // A fixed port, so that the expected addresses and log lines can be written out in full.
        configuration.setPort(8999);
    }
    void TearDown() override {
        // The configuration outlives the test, and choosing an address may itself change the host,
        // so all four settings are put back.
        Configuration& configuration = Configuration::instance();
        configuration.setHost(savedHost_);
        configuration.setInterfaceName(savedInterface_);
        configuration.setBindAll(savedBindAll_);
        configuration.setPort(savedPort_);
    }

    // Sets all three values every time, so that nothing left by an earlier call, such as a host
    // filled in from an interface, affects the next choice.
    static void configure(bool bindAll, const std::string& host, const std::string& interface) {
        Configuration& configuration = Configuration::instance();
        configuration.setBindAll(bindAll);
        configuration.setHost(host);
        configuration.setInterfaceName(interface);
    }

    // The address chosen and what was logged on the way.
    static std::pair<std::optional<std::string>, std::string> choose() {
        ::testing::internal::CaptureStdout();
        std::optional<std::string> address = chooseBindAddress(kAdapters);
        return {address, ::testing::internal::GetCapturedStdout()};
    }

private:
    std::string savedHost_;
    std::string savedInterface_;
    bool savedBindAll_ = false;
    uint32_t savedPort_ = 0;
};

TEST_F(BindAddressTest, BindAllLooksAtNothingElse) {
    configure(true, "10.0.0.5", "eth0");
    // No address means binding to all of them. Host and interface are both set here, yet there is
    // not even the warning about having both.
    const auto [address, logged] = choose();
    EXPECT_FALSE(address.has_value());
    EXPECT_EQ(logged, "");

    // With host and interface empty, the address to report has to come from the adapter list.
    configure(true, "", "");
    // eth0 is skipped: its first address is link-local.
    EXPECT_EQ(serverAddress(kAdapters), "192.168.1.20:8999");
}

TEST_F(BindAddressTest, HostWinsOverInterface) {
    // This host belongs to none of the adapters: it is taken as given, without being looked up in
    // the list.
    configure(false, "10.0.0.5", "eth0");
    const auto [address, logged] = choose();
    EXPECT_EQ(address, "10.0.0.5");
    EXPECT_NE(logged.find("WARNING: Both host and interface defined, using host field value to bind"),
              std::string::npos);
    EXPECT_NE(logged.find("IPv4 host specified : 10.0.0.5"), std::string::npos);
    EXPECT_NE(logged.find("Port specified : 8999"), std::string::npos);
}

TEST_F(BindAddressTest, InterfaceBindsItsAddressAndBecomesTheHost) {
    configure(false, "", "wlan0");
    const auto [address, logged] = choose();
    EXPECT_EQ(address, "192.168.1.20");
    EXPECT_NE(logged.find("Bindind to '192.168.1.20' for interface 'wlan0'"), std::string::npos);
    // The choice has a side effect: the interface's address is stored as the configured host, and
    // the server address below agrees with it.
    EXPECT_EQ(Configuration::instance().getHost(), "192.168.1.20");
    EXPECT_EQ(serverAddress(kAdapters), "192.168.1.20:8999");
}

TEST_F(BindAddressTest, LoopbackInterfaceBindsLocalhost) {
    configure(false, "", "lo");
    const auto [address, logged] = choose();
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_NE(logged.find("Bindind to localhost for interface lo"), std::string::npos);
    EXPECT_EQ(serverAddress(kAdapters), "127.0.0.1:8999");
}

TEST_F(BindAddressTest, InterfaceWithoutAddressFallsBackToLocalhost) {
    // "unplugged" is in the list without an address and "absent0" is not in it at all; both end in
    // the same fallback and the same error.
    for (const char* name : {"unplugged", "absent0"}) {
        configure(false, "", name);
        const auto [address, logged] = choose();
        EXPECT_EQ(address, "127.0.0.1") << name;
        EXPECT_NE(logged.find(std::string("ERROR: Bad interface '") + name +
                              "', current interface does not exist, is not connected or doesn't have a valid IPv4 "
                              "address assigned. Binding to 'localhost'"),
                  std::string::npos)
            << logged;
    }
}

TEST_F(BindAddressTest, ServerAddressOfAnInterfaceNotBoundYet) {
    // The address is asked for without choosing one first, so no fallback has been stored and the
    // answer is the name "localhost", not 127.0.0.1.
    configure(false, "", "unplugged");
    EXPECT_EQ(serverAddress(kAdapters), "localhost:8999");
}

TEST_F(BindAddressTest, StartingTwiceLeavesTheRunningDaemon) {
    configure(false, "127.0.0.1", "");
    // This test opens a real socket, so it takes a free port in place of the fixture's 8999, which
    // may be in use.
    const int port = freePort();
    Configuration::instance().setPort(static_cast<uint32_t>(port));
    HttpServer& server = HttpServer::instance();
    EXPECT_EQ(server.start(), HttpServer::Started);
    // The second start must report the running server and leave it alone; the request that follows
    // shows that it still answers.
    EXPECT_EQ(server.start(), HttpServer::AlreadyRunning);
    EXPECT_EQ(nerivo::testing::httpGet("http://127.0.0.1:" + std::to_string(port) + "/").body, "Corvane Alive");
    server.stop();
    // Stopping a server that is already stopped must be harmless.
    server.stop();
    HttpServer::destroy();
}

}  // namespace
}  // namespace corvane::testing
