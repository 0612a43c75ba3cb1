// The server's device operations on the real library and emulator.

#include "device_layer_fixture.h"
#include "sntp_responder.h"
#include "today_utc.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>

using corvane::testing::decodeUtf16;
using corvane::testing::DeviceLayerTest;
using corvane::testing::eventually;
using corvane::testing::SntpResponder;

namespace {

// The tests call StatsThread's static device operations and check both the return value and the
// requests that reached the emulator. Most take a record with device(handle), edit it, call
// emulator().mark() and run one operation; requests() then shows what that operation sent. The
// record is a copy, so edits reach the server only through the call it is passed to. Where a
// refusal is expected, the tests also check that the matching request code is absent. The command
// text test at the end needs no emulator.
std::map<uint32_t, int> countByCode(const nlohmann::json& log) {
    std::map<uint32_t, int> counts;
    for (const auto& entry : log) {
        // A code seen for the first time starts at zero, so codes that were never sent have no
        // entry at all.
        ++counts[entry["code"].get<uint32_t>()];
    }
    return counts;
}

TEST_F(DeviceLayerTest, InterfaceStatusReadsWhatTheCapabilitiesAllow) {
    // RJ45 device (0xC517): settings, link with PHY words, extra info,
    // per-port statistics with the speed byte, disk-dump status; no timing.
    const std::map<uint32_t, int> rj45 = {
        {0xCB20200C, 3},  // settings block: features, ports, link status
        {0xCB202028, 1},  // MAC
        {0xCB202040, 2},  // link byte: link status, statistics scaling
        {0xCB202044, 1},  // PHY words
        {0xCB202088, 1},  // extra info
        {0xCB202010, 1},  // statistics layout 1
        {0xCB202024, 1},  // statistics value
        {0xCB20208C, 1},  // statistics tail
        {0xCB202820, 1},  // disk-dump status
    };
    // SFP timing device (0x58ADF): SFP pages, counters, timing status.
    const std::map<uint32_t, int> sfp = {
        {0xCB20200C, 2}, {0xCB202028, 1}, {0xCB202048, 1}, {0xCB202088, 1}, {0xCB202060, 1},
        {0xCB202024, 1}, {0xCB20208C, 1}, {0xCB202030, 1}, {0xCB202820, 1},
    };
    // The log is marked anew for each device, so the counts do not add up across the two passes.
    // Comparing whole maps means an extra request code fails the test just as a missing or
    // repeated one does.
    for (auto [handle, expected] : {std::pair{1u, rj45}, std::pair{2u, sfp}}) {
        emulator().mark();
        StatsThreadInfo output;
        ASSERT_TRUE(StatsThread::get_iface_status(device(handle), output)) << handle;
        EXPECT_EQ(countByCode(emulator().requests()), expected) << handle;
        EXPECT_EQ(output.handle, handle);
        EXPECT_EQ(output.extra_info, 3u);
    }
    // Handle 9 belongs to neither of the two emulated devices, so the status call has to report
    // false.
    StatsThreadInfo gone;
    gone.handle = 9;
    StatsThreadInfo output;
    EXPECT_FALSE(StatsThread::get_iface_status(gone, output));
}

TEST_F(DeviceLayerTest, StartWritesIntoTheDatedFolderOfTheDevice) {
    StatsThreadInfo info = device(1);
    // The friendly name becomes part of the folder name: "edge tap" gives "edge tap_" followed by
    // today's UTC date.
    info.friendly_name = "edge tap";
    // Only the last component of this path may survive. The request below must carry "evil.pcapng"
    // inside the dated folder, with the parent steps dropped and the extension added.
    info.setCapturePath(u"../../etc/evil");
    info.dd_config.cacheSize = 104857600;
    // The capture session makes the dated folder before it starts devices.
    const std::string folder = Configuration::instance().getCapturePath() + "/edge tap_" + todayUtc();
    ASSERT_TRUE(createDirectories(folder));
    emulator().mark();
    ASSERT_EQ(StatsThread::api_start(info), CommandSuccess);

    const std::string expected = folder + "/evil.pcapng";
    auto paths = emulator().requests(0xCB202808);
    ASSERT_EQ(paths.size(), 1u);
    std::u16string sent = decodeUtf16(paths[0]["input"].get<std::string>());
    // The device gets the path as UTF-16 with a terminating zero, which is part of the compared
    // text. Widening byte by byte works here because the expected path is plain ASCII.
    EXPECT_EQ(sent, std::u16string(expected.begin(), expected.end()) + u'\0');
    EXPECT_EQ(emulator().requests(0xCB202800).size(), 1u);
    EXPECT_TRUE(info.hasCapturePath());

    // This copy comes from the table and is not the record that started the capture. It is still
    // refused a second start and can be used to query and stop the running capture.
    StatsThreadInfo again = device(1);
    EXPECT_EQ(StatsThread::api_start(again), CommandAlreadyCapturing);
    EXPECT_TRUE(StatsThread::is_device_capturing(again));
    EXPECT_TRUE(StatsThread::any_device_capturing());
    EXPECT_EQ(StatsThread::api_stop(again), CommandSuccess);
    // The device finishes its file before it reports the stop.
    EXPECT_TRUE(eventually([&] { return !StatsThread::is_device_capturing(again); }));
}

TEST_F(DeviceLayerTest, StopOfAStoppedDeviceSucceedsWithoutARequest) {
    StatsThreadInfo info = device(2);
    emulator().mark();
    // Stopping an idle device counts as success, not as an error; the log line checked below is
    // what tells the two cases apart.
    EXPECT_EQ(StatsThread::api_stop(info), CommandSuccess);
    EXPECT_TRUE(emulator().requests(0xCB202804).empty());
    EXPECT_NE(logText().find("Capture for device with mac [00:1b:4e:00:00:02] is already stopped"), std::string::npos);
    EXPECT_FALSE(StatsThread::any_device_capturing());
}

TEST_F(DeviceLayerTest, StartWithATextThatIsNotUtf8ChangesNothing) {
    StatsThreadInfo info = device(1);
    // The byte 0xFF occurs in no valid UTF-8 text, so this name cannot be converted for the
    // device.
    info.friendly_name = "bad\xff";
    emulator().mark();
    EXPECT_THROW(StatsThread::api_start(info), std::range_error);
    // The test gave this record no capture path, so a path here would mean that api_start had
    // changed the record before it threw.
    EXPECT_FALSE(info.hasCapturePath());
    EXPECT_TRUE(emulator().requests(0xCB202808).empty());
    // The mutex was released.
    StatsThreadInfo output;
    EXPECT_TRUE(StatsThread::get_iface_status(device(2), output));
}

TEST_F(DeviceLayerTest, SetFeaturesKeepsWhatTheRequestLeavesOut) {
    StatsThreadInfo info = device(1);
    // This has to be a copy taken now, because f below refers to info.features itself and
    // overwrites it.
    NerivoAPIDeviceFeatures before = info.features;
    NerivoAPIDeviceFeatures& f = info.features;
    // A value of -1 marks a setting as left out of the request; set_features must then keep what
    // the device has.
    f.TransmitCrcErrors = f.KeepCRC32Field = f.DisablePortA = f.DisablePortB = f.Slicing = f.InlineMode = -1;
    f.Loopback = f.EnableTimestamps = f.SyncTimestamps = f.ForcePPSGeneration = f.WaitForSync = -1;
    f.PPSOutput = f.StatisticsOnly = -1;
    // Slicing is set again after the -1 above, which makes it the one feature this request
    // changes.
    f.Slicing = 1;
    std::memset(&info.ports_speed, 0xFF, sizeof info.ports_speed);  // every port setting left out
    NerivoAPIPortsSpeed speedBefore;
    ASSERT_EQ(NerivoAPIGetDevicePortsSpeed(1, &speedBefore), 0);
    ASSERT_TRUE(StatsThread::set_features(info));

    NerivoAPIDeviceFeatures after;
    // The values are read back through the library, so they show the device's state and not the
    // server's own record.
    ASSERT_EQ(NerivoAPIGetDeviceFeatures(1, &after), 0);
    EXPECT_EQ(after.DisablePortA, before.DisablePortA);
    EXPECT_EQ(after.EnableTimestamps, before.EnableTimestamps);
    EXPECT_EQ(after.Slicing, 1);
    NerivoAPIPortsSpeed speedAfter;
    ASSERT_EQ(NerivoAPIGetDevicePortsSpeed(1, &speedAfter), 0);
    EXPECT_EQ(std::memcmp(&speedAfter, &speedBefore, sizeof speedAfter), 0);

    // A time source the device cannot take writes nothing, port speeds included.
    info.features.TimeInitSource = NerivoAPITimeSource_Manual;
    emulator().mark();
    EXPECT_FALSE(StatsThread::set_features(info));
    EXPECT_TRUE(emulator().requests(0xCB202008).empty());
    // The record that set_features just refused, time source included, is accepted by
    // save_features.
    EXPECT_TRUE(StatsThread::save_features(info));
}

TEST_F(DeviceLayerTest, DeviceTimeFromSntp) {
    StatsThreadInfo info = device(2);
    info.timing_time.source = NerivoAPITimeSource_SNTP;
    {
        // Half a second is well away from a second boundary, so this reply can be used.
        SntpResponder good(1600000000, 500000000);
        Configuration::instance().setNtpServer(good.server());
        emulator().mark();
        ASSERT_TRUE(StatsThread::set_device_time(info));
        auto sent = emulator().requests(0xCB202078);
        ASSERT_EQ(sent.size(), 1u);
        // The numbers are little-endian: 1600000000 is 0x5F5E1000 and is sent as 00105e5f, and
        // 500000000 is 0x1DCD6500 and is sent as 0065cd1d.
        EXPECT_EQ(sent[0]["input"], "01" "00105e5f" "0065cd1d" "0000000000000000");
    }
    {
        // Too close to a second boundary every time: ten tries, then false.
        SntpResponder boundary(1600000000, 950000000);
        Configuration::instance().setNtpServer(boundary.server());
        emulator().mark();
        EXPECT_FALSE(StatsThread::set_device_time(info));
        EXPECT_EQ(boundary.requests(), 10);
        EXPECT_TRUE(emulator().requests(0xCB202078).empty());
    }
    // Other sources send the record's own time without asking anyone.
    info.timing_time = {NerivoAPITimeSource_Manual, 1700000000, 1};
    // The configured time server is still the responder that ended with the block above, so
    // success here cannot depend on an answer from it.
    EXPECT_TRUE(StatsThread::set_device_time(info));
    // Only the source changes; the time stays the one just accepted, so the refusal is due to the
    // source.
    info.timing_time.source = NerivoAPITimeSource_RTC;
    EXPECT_FALSE(StatsThread::set_device_time(info));
}

// Code 5 lies between known codes and 99 beyond them, so the fallback text is checked for a gap as
// well as for large values.
TEST(CommandResultText, Table) {
    const std::pair<uint32_t, const char*> table[] = {
        {0, "Successfully executed command"}, {1, "Error executing command"},
        {2, "Device is already capturing"},   {3, "Device is already stopped"},
        {4, "Invalid device detected"},       {7, "Firmware update is running, nothing else possible"},
        {5, "Unhandled command"},             {99, "Unhandled command"},
    };
    for (auto [code, text] : table) {
        EXPECT_EQ(StatsThread::command_result_text(code), text) << code;
    }
}

}  // namespace
