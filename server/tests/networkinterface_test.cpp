// Host adapters as the server presents them, over adapter lists fed in as
// the platform would report them, and once over the real host.

#include "host/networkinterface.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// A listed name, the device's own adapter, a link-local one, names that are
// hidden or merely look alike, no MAC, an all-zero MAC, a quote, non-ASCII.
const HostAdapterList& sampleAdapters() {
    // Built once and shared by reference; a test that needs other adapters copies the list.
    // Positions matter: an interface's id is its index here, so inserting or moving an entry
    // shifts the ids expected below. Wi-Fi at index 1 gets id 1 and Tunnel at index 5 gets id 5.
    static const HostAdapterList adapters = {
        {"Local Area Connection* 3", {0x02, 0, 0, 0, 0, 0x09}, {"10.9.9.9"}},
        {"Wi-Fi", {0x00, 0x1b, 0x21, 0x3a, 0x4f, 0x5c}, {"192.168.1.9"}},
        {"Ethernet", {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x0f}, {"169.254.10.20"}},
        {"local area connection 2", {0x02, 0, 0, 0, 0, 0x01}, {}},
        {"vEthernet*", {0x02, 0, 0, 0, 0, 0x02}, {}},
        {"Tunnel", {}, {"10.1.1.1"}},
        {"Lab \"B\"", {0x02, 0, 0, 0, 0, 0x03}, {}},
        {"Ünïcode", {0x02, 0, 0, 0, 0, 0x04}, {"10.0.0.5", "10.0.0.6"}},
        {"zeros", {0, 0, 0, 0, 0, 0}, {}},
    };
    return adapters;
}

// Wi-Fi's MAC in lower case, while the lists print upper case, so matching it shows that the
// comparison ignores case.
const DeviceMacList kDeviceMacs = {"00:1b:21:3a:4f:5c"};

struct Expected {
    uint32_t id;
    std::string name;
    std::string mac;
};

void expectInterfaces(const std::vector<NetworkInterface>& actual, const std::vector<Expected>& expected) {
    // An ASSERT leaves just this helper, before the loop could index past the shorter list; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_EQ(actual[i].mac, expected[i].mac);
    }
}

TEST(NetworkInterface, DefaultRecord) {
    const NetworkInterface record;
    EXPECT_EQ(record.id, 0u);
    EXPECT_EQ(record.name, "");
    EXPECT_EQ(record.mac, "00:00:00:00:00:00");
}

// Entries 0 and 4 are hidden, so the ids run 1, 2, 3, 5 and on. The lower-case "local area
// connection 2" stays listed, and so do adapters with no MAC or an all-zero one, which the capture
// list drops.
TEST(NetworkInterface, HostListSkipsHiddenNamesButCountsThem) {
    expectInterfaces(listHostInterfaces(sampleAdapters()), {
                                                               {1, "Wi-Fi", "00:1B:21:3A:4F:5C"},
                                                               {2, "Ethernet", "AA:BB:CC:DD:EE:0F"},
                                                               {3, "local area connection 2", "02:00:00:00:00:01"},
                                                               {5, "Tunnel", ""},
                                                               {6, "Lab \"B\"", "02:00:00:00:00:03"},
                                                               {7, "Ünïcode", "02:00:00:00:00:04"},
                                                               {8, "zeros", "00:00:00:00:00:00"},
                                                           });
    EXPECT_TRUE(listHostInterfaces(HostAdapterList{}).empty());
}

// Two upper-case hex digits per byte with colons between, and no fixed length: 0x0a gives "0A",
// and eight bytes give eight pairs.
TEST(NetworkInterface, PhysicalAddressTextsOfAnyLength) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{0x0a}, "0A"},
        {{0x00, 0x1b, 0x21, 0x3a, 0x4f, 0x5c}, "00:1B:21:3A:4F:5C"},
        {{1, 2, 3, 4, 5, 6, 0xfe, 0xff}, "01:02:03:04:05:06:FE:FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listHostInterfaces({{"a", c.bytes, {}}}).at(0).mac, c.text);
    }
}

// Starts from the host list's ids and drops Tunnel (5), which has no MAC, and zeros (8), whose MAC
// is all zeros. The others keep their ids, so 6 follows 3.
TEST(NetworkInterface, CaptureListNeedsAMacThatIsNoDevicesOwn) {
    const std::vector<Expected> withoutDevices = {
        {1, "Wi-Fi", "00:1B:21:3A:4F:5C"},
        {2, "Ethernet", "AA:BB:CC:DD:EE:0F"},
        {3, "local area connection 2", "02:00:00:00:00:01"},
        {6, "Lab \"B\"", "02:00:00:00:00:03"},
        {7, "Ünïcode", "02:00:00:00:00:04"},
    };
    expectInterfaces(listCaptureInterfaces(sampleAdapters(), {}), withoutDevices);

    // Skips the first entry: Wi-Fi is the adapter whose MAC belongs to the device.
    std::vector<Expected> withDevice(withoutDevices.begin() + 1, withoutDevices.end());
    expectInterfaces(listCaptureInterfaces(sampleAdapters(), kDeviceMacs), withDevice);
    expectInterfaces(listCaptureInterfaces(sampleAdapters(), {"00:1B:21:3A:4F:5C"}), withDevice);
}

// The name decides: id 99 with an empty MAC is valid because Ethernet is a capture interface,
// while "ethernet" with the right id and MAC is not.
TEST(NetworkInterface, ValidOnlyWhenNamedLikeACaptureInterface) {
    const struct {
        NetworkInterface record;
        bool valid;
    } cases[] = {
        {NetworkInterface(99, "Ethernet", ""), true},
        {NetworkInterface(0, "Ünïcode", "00:00:00:00:00:00"), true},
        {NetworkInterface(1, "Wi-Fi", "00:1B:21:3A:4F:5C"), false},  // the device's own adapter
        {NetworkInterface(5, "Tunnel", ""), false},
        {NetworkInterface(8, "zeros", ""), false},
        {NetworkInterface(4, "vEthernet*", "02:00:00:00:00:02"), false},
        {NetworkInterface(2, "ethernet", "AA:BB:CC:DD:EE:0F"), false},
        {NetworkInterface(0, "Nowhere", ""), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.isValid(sampleAdapters(), kDeviceMacs), c.valid) << c.record.name;
    }
    // The answer follows the current name and is not fixed at construction: "Nowhere" would be
    // invalid, as the cases show.
    NetworkInterface renamed(2, "Nowhere", "");
    renamed.setName("Ethernet");
    EXPECT_TRUE(renamed.isValid(sampleAdapters(), kDeviceMacs));
}

// Wi-Fi ends up in the list three times: with its sample address, with a second one and with none;
// the second address is the answer. Ünïcode has two addresses and yields its first. An empty text
// stands both for an unknown name and for an adapter without addresses.
TEST(NetworkInterface, AdapterAddressByName) {
    HostAdapterList adapters = sampleAdapters();
    adapters.push_back({"Wi-Fi", {}, {"192.168.7.7"}});  // a later namesake wins
    adapters.push_back({"Wi-Fi", {}, {}});               // unless it has no address
    // Has an address of its own, so an empty answer can come from the name alone.
    adapters.push_back({"\xff\xfe", {}, {"10.7.7.7"}});
    const struct {
        std::string name;
        std::string address;
    } cases[] = {
        {"Ünïcode", "10.0.0.5"},
        {"Wi-Fi", "192.168.7.7"},
        {"Local Area Connection* 3", "10.9.9.9"},  // hidden from the lists, not from the look-up
        {"Tunnel", "10.1.1.1"},
        {"Lab \"B\"", ""},
        {"wi-fi", ""},
        {"Nowhere", ""},
        {"\xff\xfe", ""},  // not UTF-8, so it names nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getAdapterAddress(adapters, c.name), c.address) << c.name;
    }
}

// Takes the first usable address in list order. In the last case the hidden adapter, the
// link-local Ethernet and the addressless Tunnel are passed over, and Wi-Fi gives the first of its
// two. With nothing usable the answer is "localhost", not an empty text.
TEST(NetworkInterface, LocalAddressPassesOverLinkLocalAndHiddenAdapters) {
    const struct {
        const char* what;
        HostAdapterList adapters;
        std::string address;
    } cases[] = {
        {"sample", sampleAdapters(), "192.168.1.9"},
        {"no adapters", {}, "localhost"},
        {"only link-local", {{"Ethernet", {}, {"169.254.10.20"}}}, "localhost"},
        {"hidden first",
         {{"Local Area Connection* 1", {}, {"10.1.1.1"}},
          {"Ethernet", {}, {"169.254.10.20"}},
          {"Tunnel", {}, {}},
          {"Wi-Fi", {}, {"10.2.2.2", "10.3.3.3"}}},
         "10.2.2.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getLocalAddress(c.adapters), c.address) << c.what;
    }
}

// The ids here are renumbered from 0 within each list, unlike the records' ids: Ethernet has
// record id 2 but "0" in the capture text and "1" in the host text. The adapter's name is under
// "name" in one and "model" in the other. Whole texts are compared, so key order counts too.
TEST(NetworkInterface, JsonTextsWithoutBlanks) {
    EXPECT_EQ(captureInterfacesToJson(sampleAdapters(), kDeviceMacs),
              R"([{"id":"0","name":"Ethernet","mac":"AA:BB:CC:DD:EE:0F","capturing":"0"},)"
              R"({"id":"1","name":"local area connection 2","mac":"02:00:00:00:00:01","capturing":"0"},)"
              R"({"id":"2","name":"Lab \"B\"","mac":"02:00:00:00:00:03","capturing":"0"},)"
              R"({"id":"3","name":"Ünïcode","mac":"02:00:00:00:00:04","capturing":"0"}])");
    EXPECT_EQ(hostInterfacesToJson(sampleAdapters()),
              R"([{"id":"0","model":"Wi-Fi","mac":"00:1B:21:3A:4F:5C","capturing":"0"},)"
              R"({"id":"1","model":"Ethernet","mac":"AA:BB:CC:DD:EE:0F","capturing":"0"},)"
              R"({"id":"2","model":"local area connection 2","mac":"02:00:00:00:00:01","capturing":"0"},)"
              R"({"id":"3","model":"Tunnel","mac":"","capturing":"0"},)"
              R"({"id":"4","model":"Lab \"B\"","mac":"02:00:00:00:00:03","capturing":"0"},)"
              R"({"id":"5","model":"Ünïcode","mac":"02:00:00:00:00:04","capturing":"0"},)"
              R"({"id":"6","model":"zeros","mac":"00:00:00:00:00:00","capturing":"0"}])");
    EXPECT_EQ(captureInterfacesToJson(HostAdapterList{}, {}), "[]");
    EXPECT_EQ(hostInterfacesToJson(HostAdapterList{}), "[]");
}

// The byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8. Those three bytes sit in an ordinary
// literal because a raw one would keep the backslashes as text.
TEST(NetworkInterface, JsonEscapesControlCharactersAndReplacesBytesThatAreNotUtf8) {
    const HostAdapterList adapters = {{"tab\there\\\x01", {}, {}}, {"bad\xff", {}, {}}};
    EXPECT_EQ(hostInterfacesToJson(adapters),
              R"([{"id":"0","model":"tab\there\\\u0001","mac":"","capturing":"0"},)"
              R"({"id":"1","model":"bad)" "\xEF\xBF\xBD" R"(","mac":"","capturing":"0"}])");
}

// The adapters differ from machine to machine, so this checks relations that do not depend on a
// given set, and the loopback checks apply just where an adapter named "lo" exists.
TEST(NetworkInterface, RealHostInterfaces) {
    const std::optional<HostAdapterList> adapters = getAdaptersAddresses();
    ASSERT_TRUE(adapters.has_value());
    const std::vector<NetworkInterface> host = listHostInterfaces();
    const nlohmann::json listed = nlohmann::json::parse(hostInterfacesToJson());
    ASSERT_TRUE(listed.is_array());
    EXPECT_EQ(listed.size(), host.size());
    EXPECT_TRUE(nlohmann::json::parse(captureInterfacesToJson(DeviceMacList{})).is_array());
    EXPECT_FALSE(getLocalAddress().empty());

    const auto loopback = std::find_if(adapters->begin(), adapters->end(),
                                       [](const HostAdapter& adapter) { return adapter.name == "lo"; });
    if (loopback != adapters->end()) {
        EXPECT_EQ(getInterfaceAddress("lo"), "127.0.0.1");
        EXPECT_EQ(loopback + 1, adapters->end()) << "the loopback adapter comes last";
        // Linux gives the loopback adapter an all-zero hardware address, so it is no capture
        // interface.
        EXPECT_FALSE(NetworkInterface(0, "lo", "").isValid(DeviceMacList{}));
    }
}

}  // namespace
