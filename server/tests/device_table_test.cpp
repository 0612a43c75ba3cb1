// The server's table of connected devices, filled by the library's hot-plug
// callbacks on a real emulator.

#include "device_layer_fixture.h"
#include "host/networkinterface.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using corvane::testing::DeviceLayerTest;
using corvane::testing::eventually;

namespace {

// The tests change the emulated devices through emulator().control() and watch how the server's
// table follows, mainly by its size and by looking up handles by MAC. The callbacks update the
// table some time after the command, so expected changes are polled with eventually(). A lookup
// either returns the handle or throws NerivoMissingException, which carries the MAC asked for. The
// last test checks that the devices' own adapters are kept out of the capture interfaces.
constexpr uint32_t kReadMac = 0xCB202028;

TEST_F(DeviceLayerTest, ConnectedDevicesHaveRecords) {
    StatsThreadInfo rj45 = device(1);
    EXPECT_EQ(rj45.type, 5u);
    EXPECT_EQ(rj45.capabilities, 0xC517u);
    EXPECT_EQ(macToString(rj45.mac), "00:1b:4e:00:00:01");
    EXPECT_EQ(rj45.versions.hwFirmwareVersion, 210);
    EXPECT_EQ(device(2).type, 12u);
    EXPECT_EQ(StatsThread::get_device_handle("00:1b:4e:00:00:02"), 2u);
}

TEST_F(DeviceLayerTest, HotPlugRemovesAndRestoresARecord) {
    // Wait for the table to shrink before the lookup; until the removal arrives, the old record
    // would still be found.
    emulator().control({{"cmd", "remove"}, {"id", 1}});
    ASSERT_TRUE(eventually([] { return StatsThread::get_devices().size() == 1; }));
    EXPECT_THROW(StatsThread::get_device_handle("00:1b:4e:00:00:01"), NerivoMissingException);
    emulator().control({{"cmd", "add"}, {"id", 1}, {"model", "0x4D"}});
    ASSERT_TRUE(eventually([] { return StatsThread::get_devices().size() == 2; }));
    // The size alone would not show which device came back; the lookup proves that the same MAC
    // leads to handle 1 again.
    EXPECT_EQ(StatsThread::get_device_handle("00:1b:4e:00:00:01"), 1u);
}

TEST_F(DeviceLayerTest, ADeviceWhoseIdentityCannotBeReadIsAbsent) {
    // The fault has to be in place before the device is added, or its MAC could be read in time
    // and a record made.
    emulator().control({{"cmd", "fault"}, {"code", kReadMac}, {"kind", "fail"}, {"count", -1}});
    emulator().control({{"cmd", "add"}, {"id", 3}, {"model", "0x4B"}});
    // The library lists it; the server does not know it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The size is 2 from the start, so polling for it would succeed at once and prove nothing;
    // hence the fixed wait.
    EXPECT_EQ(StatsThread::get_devices().size(), 2u);
    try {
        StatsThread::get_device_handle("00:1b:4e:00:00:03");
        FAIL() << "no exception";
    } catch (const NerivoMissingException& error) {
        EXPECT_STREQ(error.what(),
                     "Nerivo device with mac '00:1b:4e:00:00:03' is not available. Please check your connection");
        EXPECT_EQ(error.mac, "00:1b:4e:00:00:03");
    }
}

TEST_F(DeviceLayerTest, MacLookupIsExactAndLowerCase) {
    // This changes the MAC only in the emulator. The event posted next makes the server take up
    // the new address.
    emulator().control({{"cmd", "set"}, {"id", 2}, {"mac", "0a:bc:de:f0:12:34"}});
    emulator().control({{"cmd", "post_event"}, {"hex", "0000000002000000000000000200000000"}});
    ASSERT_TRUE(eventually([] {
        try {
            // Until the new MAC is in the table this lookup throws, so the exception is turned
            // into false and the polling goes on.
            return StatsThread::get_device_handle("0a:bc:de:f0:12:34") == 2;
        } catch (const NerivoMissingException&) {
            return false;
        }
    }));
    // A second announcement replaced the one entry.
    EXPECT_EQ(StatsThread::get_devices().size(), 2u);
    EXPECT_THROW(StatsThread::get_device_handle("0A:BC:DE:F0:12:34"), NerivoMissingException);
    // One character short: a prefix of a known MAC must not match.
    EXPECT_THROW(StatsThread::get_device_handle("0a:bc:de:f0:12:3"), NerivoMissingException);
}

TEST_F(DeviceLayerTest, AllDevicesAvailable) {
    std::vector<StatsThreadInfo> both = StatsThread::get_devices();
    EXPECT_TRUE(StatsThread::all_devices_available(both));
    // An empty list counts as not available, although no device in it is missing.
    EXPECT_FALSE(StatsThread::all_devices_available({}));
    StatsThreadInfo missing = both[0];
    std::memset(missing.mac, 0xEE, 6);
    // One unknown MAC next to a present device is enough for false, and the log names the missing
    // one.
    EXPECT_FALSE(StatsThread::all_devices_available({both[0], missing}));
    EXPECT_NE(logText().find("All nerivo_devices are not available: N/A device with mac [ee:ee:ee:ee:ee:ee]"),
              std::string::npos);
}

TEST(NerivoMissingException, MessageHasNoLengthLimit) {
    // At 5000 characters the MAC is far longer than a real one, so a message built in a small
    // fixed buffer would lose its end.
    const std::string mac(5000, 'x');
    NerivoMissingException error(mac);
    EXPECT_EQ(std::string(error.what()),
              "Nerivo device with mac '" + mac + "' is not available. Please check your connection");
}

}  // namespace

namespace {

TEST_F(DeviceLayerTest, DeviceAdaptersAreNoCaptureInterfaces) {
    std::vector<std::string> macs = StatsThread::device_macs();
    // Sorting keeps the comparison independent of the order in which the table returns its
    // devices.
    std::sort(macs.begin(), macs.end());
    EXPECT_EQ(macs, (std::vector<std::string>{"00:1b:4e:00:00:01", "00:1b:4e:00:00:02"}));
    for (const auto& interface : listCaptureInterfaces()) {
        // The match is on text, so both lists must write MACs in the same lower-case form with
        // colons.
        EXPECT_EQ(std::find(macs.begin(), macs.end(), interface.mac), macs.end());
    }
}

}  // namespace
