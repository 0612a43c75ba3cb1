// The session's device commands on the emulator's two default devices (id 1:
// Nerivo K+, RJ45, 00:1b:4e:00:00:01; id 2: Nerivo X GPS, SFP,
// 00:1b:4e:00:00:02), each reply compared with the writers' documents.

#include "device_layer_fixture.h"
#include "firmware_image.h"
#include "sntp_responder.h"
#include "temp_folder.h"
#include "core/utils.h"
#include "firmware/nerivofirmwareupdater.h"
#include "requests/devicerequestparser.h"
#include "session/ambrelsession.h"
#include "peers/sentinel.h"
#include "session/commandresultjson.h"
#include "session/commandresults.h"
#include "session/sessioncodes.h"
#include "status/commandresultdocuments.h"
#include "status/firmwaredocuments.h"
#include "today_utc.h"

#include <gtest/gtest.h>

#include <cstring>

using corvane::testing::DeviceLayerTest;
using corvane::testing::eventually;
using corvane::testing::SntpResponder;

namespace {

// Runs the session's restart, save, restore, set-time and firmware-update calls against the
// emulator and checks the reply fields, the reply's JSON text and the requests that reached the
// emulated devices. The usual path is to read a record with fresh(), change a copy, call mark() so
// that request counts start from there, run the command and then count requests by the codes
// below. The expected JSON comes from the project's own writers, so what is pinned is the outcome
// put into a document, not its layout. Arming a fault with failNext() just before a command leads
// to the refusal branches.
constexpr uint32_t kSaveSettings = 0xCB202004;
constexpr uint32_t kWriteSettings = 0xCB202008;
constexpr uint32_t kSetClock = 0xCB202078;
constexpr uint32_t kRestart = 0xCB20207C;

// Googletest builds a new fixture object for each test, so session_ starts without any selection
// made by an earlier test.
class DeviceCommandsTest : public DeviceLayerTest {
protected:
    // Asks the session again on each call, so a record taken after a command can be compared with
    // one taken before it. Tests change the returned copy and hand it back to the session; the
    // change alone does nothing to the device.
    StatsThreadInfo fresh(const char* mac) { return session_.getDeviceInfo(mac); }

    // The command-result document of a device command with this outcome.
    std::string expected(uint32_t command, bool success, const std::string& message, const std::string& commandResult) {
        // Uses the same session_ as the command under test, with result code 0 for success and 1
        // for failure. commandResult is ready-made JSON text that goes in as it is; a test passes
        // an empty string when the command gives no result of its own.
        CommandReply reply;
        reply.command = command;
        reply.message = message;
        return commandResultToJson(session_, reply, success ? 0 : 1, Sentinel::NotExecuted, {}, commandResult, {}, {})
            .json;
    }

    // Covers just the two plain outcomes: success is code 0 with HTTP 200, failure is code 1 with
    // HTTP 500. A refusal with other codes, such as 14 with 400 for a running capture, has to
    // check its fields one by one. EXPECT is used so that one run shows all mismatching fields.
    void expectOutcome(const CommandReply& reply, uint32_t command, bool success, const std::string& message) {
        EXPECT_EQ(reply.command, command);
        EXPECT_EQ(reply.result_code, success ? 0u : 1u);
        EXPECT_EQ(reply.http_status, success ? 200u : 500u);
        EXPECT_EQ(reply.message, message);
    }

    // With count 1 the fault is meant for a single request of this code, so arm it after the
    // set-up calls and right before the command. The same id 0 serves tests on device 1 and on
    // device 2.
    void failNext(uint32_t code) {
        emulator().control({{"cmd", "fault"}, {"id", 0}, {"code", code}, {"kind", "fail"}, {"count", 1}});
    }

    AmbrelSession session_;
};

// Fills one entry of an otherwise default DeviceCommandResults. The member pointer picks the entry
// and lets the compiler deduce its type, so &DeviceCommandResults::restart_device and
// &DeviceCommandResults::save_device work alike, provided the entry has success and message.
template <typename Result>
DeviceCommandResults withResult(Result DeviceCommandResults::*member, bool success, const std::string& message) {
    DeviceCommandResults results;
    (results.*member).success = success;
    (results.*member).message = message;
    return results;
}

// The working pass runs first and the failing one second, so the fault armed for the failure
// cannot spill into the success case. Both passes expect exactly one restart request, which also
// shows that a refused restart is not tried again.
TEST_F(DeviceCommandsTest, Restart) {
    const StatsThreadInfo device = fresh("00:1b:4e:00:00:01");
    for (bool works : {true, false}) {
        SCOPED_TRACE(works);
        if (!works) {
            failNext(kRestart);
        }
        // Restarts the count for this pass; without it the second pass would find two restart
        // requests instead of one.
        emulator().mark();
        const CommandReply reply = session_.restartDevices(device);
        const std::string message = works ? "Successfully restarted device" : "Failed to restart device";
        expectOutcome(reply, SessionCommand_RestartDevice, works, message);
        EXPECT_EQ(emulator().requests(kRestart).size(), 1u);
        EXPECT_EQ(
            reply.json,
            expected(SessionCommand_RestartDevice, works, message,
                     restartResultToJson({device}, withResult(&DeviceCommandResults::restart_device, works, message))));
    }
}

// HWFirmwareId is left as read, so the save must reach the device without a restart following it.
TEST_F(DeviceCommandsTest, SaveWithoutAFirmwareModeChange) {
    StatsThreadInfo device = fresh("00:1b:4e:00:00:02");
    // Picks the opposite of the current value, 1 becoming 0 and anything else becoming 1. A fixed
    // value could equal what the device already holds, and the read-back below would then pass
    // even if nothing was written.
    const NerivoAPIState keep = device.features.KeepCRC32Field == 1 ? 0 : 1;
    device.features.KeepCRC32Field = keep;
    emulator().mark();
    const CommandReply reply = session_.saveDevices(CommandReply(), device);
    const std::string message = "Successfully saved nerivo features for device Nerivo X GPS (00:1b:4e:00:00:02)";
    expectOutcome(reply, SessionCommand_SaveDevices, true, message);
    // Reads the device again, because the reply only says that the save worked, not which value
    // arrived.
    EXPECT_EQ(fresh("00:1b:4e:00:00:02").features.KeepCRC32Field, keep);
    EXPECT_EQ(emulator().requests(kSaveSettings).size(), 1u);
    EXPECT_TRUE(emulator().requests(kRestart).empty());
    // Nothing to note: the save_nerivo result is left out.
    EXPECT_EQ(reply.json,
              expected(SessionCommand_SaveDevices, true, message, saveResultToJson({device}, DeviceCommandResults())));
    EXPECT_EQ(nlohmann::json::parse(reply.json)["command_result"].count("save_nerivo"), 0u);
    // The log prints the handle in hexadecimal, here 0x2 for the second device.
    EXPECT_NE(logText().find("Saving Nerivo for handle =  0x2\n"), std::string::npos);
    EXPECT_NE(logText().find("] " + message + "\n"), std::string::npos);
}

// Changing HWFirmwareId makes the save send a restart, and the result of that restart decides the
// result of the whole save. The note in the result has the same text both ways; only its success
// flag and the main message differ.
TEST_F(DeviceCommandsTest, SaveThatChangesTheFirmwareModeRestarts) {
    const std::string note = "The device firmware mode was changed, and the device will be restarted";
    for (bool restarts : {true, false}) {
        SCOPED_TRACE(restarts);
        StatsThreadInfo device = fresh("00:1b:4e:00:00:02");
        // Computed from the record just read, so each pass asks for a real change: if the first
        // pass moved the device from 0 to 1, the second reads 1 and asks for 0.
        device.features.HWFirmwareId = device.features.HWFirmwareId == 0 ? 1 : 0;
        if (!restarts) {
            failNext(kRestart);
        }
        emulator().mark();
        const CommandReply reply = session_.saveDevices(CommandReply(), device);
        const std::string message = std::string(restarts ? "Successfully saved" : "Could not save") +
                                    " nerivo features for device Nerivo X GPS (00:1b:4e:00:00:02)";
        expectOutcome(reply, SessionCommand_SaveDevices, restarts, message);
        EXPECT_EQ(emulator().requests(kRestart).size(), 1u);
        EXPECT_EQ(reply.json,
                  expected(SessionCommand_SaveDevices, restarts, message,
                           saveResultToJson({device}, withResult(&DeviceCommandResults::save_device, restarts, note))));
        // The logged result ends in 1 for the first pass and 0 for the second, so the line left by
        // the first pass cannot satisfy the second.
        EXPECT_NE(
            logText().find(std::string("Save Nerivo required reset device with result = ") + (restarts ? "1" : "0")),
            std::string::npos);
    }
}

// The write comes before the save request, and a refused write ends the command there, so no save
// request may be seen. The result document is built from default results, just as for a plain
// success; the failure shows in the code and the message.
TEST_F(DeviceCommandsTest, SaveThatTheDeviceRefuses) {
    StatsThreadInfo device = fresh("00:1b:4e:00:00:01");
    failNext(kWriteSettings);
    emulator().mark();
    const CommandReply reply = session_.saveDevices(CommandReply(), device);
    const std::string message = "Could not save nerivo features for device Nerivo K+ (00:1b:4e:00:00:01)";
    expectOutcome(reply, SessionCommand_SaveDevices, false, message);
    EXPECT_TRUE(emulator().requests(kSaveSettings).empty());
    EXPECT_EQ(reply.json,
              expected(SessionCommand_SaveDevices, false, message, saveResultToJson({device}, DeviceCommandResults())));

    // A device that is gone is the caller's to answer.
    StatsThreadInfo gone = device;
    // Turns the last MAC byte from 01 into 09, which neither device has. The handle is still that
    // of device 1, so a valid handle alone must not be enough to find the device.
    gone.mac[5] = 9;
    // A missing device leaves saveDevices as an exception and not as a failed reply, so callers
    // have to catch it.
    EXPECT_THROW(session_.saveDevices(CommandReply(), gone), NerivoMissingException);
}

// Moves the device away from the defaults, restores it, and checks three groups: settings that
// must return to their default, the master setting that must stay as it was, and all other
// features, which must not move. A refused write is tried at the end.
TEST_F(DeviceCommandsTest, RestoreWritesTheDefaultPortSettings) {
    // Start from settings far from the defaults.
    StatsThreadInfo changed = fresh("00:1b:4e:00:00:01");
    changed.features.Loopback = NerivoAPIState_On;
    // Zeroes both port records and then turns force_master_slave on, so the values found later,
    // with the speeds and pauses on and force_master_slave off, can only come from the restore.
    for (NerivoAPIPortSpeed* port : {&changed.ports_speed.portA, &changed.ports_speed.portB}) {
        std::memset(port, 0, sizeof *port);
        port->force_master_slave = NerivoAPIState_On;
    }
    // Only port A gets master on while port B keeps zero. With the ports different, a restore that
    // wrote one value to both would be noticed.
    changed.ports_speed.portA.master = NerivoAPIState_On;
    // Written straight through StatsThread, not with a session command, so the set-up does not
    // depend on the code under test. ASSERT stops the test here, since the checks below mean
    // nothing on an unchanged device.
    ASSERT_TRUE(StatsThread::set_features(changed));

    // Read after the set-up, so this record is the baseline for the settings that the restore must
    // leave alone.
    const StatsThreadInfo device = fresh("00:1b:4e:00:00:01");
    emulator().mark();
    const CommandReply reply = session_.restoreDevices(device);
    const std::string message = "Successfully restored device Nerivo K+ (00:1b:4e:00:00:01)";
    expectOutcome(reply, SessionCommand_RestoreDevice, true, message);
    EXPECT_TRUE(emulator().requests(kRestart).empty());
    EXPECT_EQ(reply.json, expected(SessionCommand_RestoreDevice, true, message,
                                   restoreResultToJson(
                                       {device}, withResult(&DeviceCommandResults::restore_device, true, message))));

    const StatsThreadInfo restored = fresh("00:1b:4e:00:00:01");
    EXPECT_EQ(restored.features.Loopback, NerivoAPIState_Off);
    for (const NerivoAPIPortSpeed* port : {&restored.ports_speed.portA, &restored.ports_speed.portB}) {
        for (NerivoAPIState offered : {port->auto_negotiation, port->_1000tx_fd, port->_100tx_fd, port->_100tx_hd,
                                       port->_10tx_fd, port->_10tx_hd, port->asymmetric_pause, port->symmetric_pause}) {
            EXPECT_EQ(offered, NerivoAPIState_On);
        }
        EXPECT_EQ(port->force_master_slave, NerivoAPIState_Off);
    }
    // Restore turns the forcing off but keeps the master choice of each port, so these are
    // compared with the baseline and not with a fixed default.
    EXPECT_EQ(restored.ports_speed.portA.master, device.ports_speed.portA.master);
    EXPECT_EQ(restored.ports_speed.portB.master, device.ports_speed.portB.master);
    // Nothing else changes.
    NerivoAPIDeviceFeatures others = restored.features;
    // Loopback is the one feature the restore may change, so its old value is put back before the
    // comparison. Comparing the raw bytes covers the whole features structure, including fields
    // that are added to it later.
    others.Loopback = device.features.Loopback;
    EXPECT_EQ(std::memcmp(&others, &device.features, sizeof others), 0);

    // The device is already restored here, yet a refused write must still be reported as a
    // failure. Unlike a refused save, the failure text also goes into the restore_device entry.
    failNext(kWriteSettings);
    const CommandReply refused = session_.restoreDevices(device);
    const std::string failed = "Could not restore device Nerivo K+ (00:1b:4e:00:00:01)";
    expectOutcome(refused, SessionCommand_RestoreDevice, false, failed);
    EXPECT_EQ(refused.json, expected(SessionCommand_RestoreDevice, false, failed,
                                     restoreResultToJson(
                                         {device}, withResult(&DeviceCommandResults::restore_device, false, failed))));
}

TEST_F(DeviceCommandsTest, SetTimeBySource) {
    // The responder gives a fixed time, so the bytes sent to the device can be compared exactly.
    // 1600000000 is 0x5F5E1000 and appears low byte first as 00105e5f; 500000000 is 0x1DCD6500 and
    // appears as 0065cd1d.
    SntpResponder ntp(1600000000, 500000000);
    // Has to be set before the SNTP case runs, because setDeviceTime takes no server argument and
    // goes by the configuration.
    Configuration::instance().setNtpServer(ntp.server());
    const struct {
        NerivoAPITimeSource source;
        bool success;
        const char* message;
        const char* sent;  // the clock request's input, nullptr: none
    } cases[] = {
        {NerivoAPITimeSource_SNTP, true, "Successfully set device time from SNTP",
         "01"
         "00105e5f"
         "0065cd1d"
         "0000000000000000"},
        {NerivoAPITimeSource_GPS, true, "Successfully set device time from GPS", nullptr},
        {NerivoAPITimeSource_Manual, false, "Could not set device time: the Manual source carries no time", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        StatsThreadInfo device = fresh("00:1b:4e:00:00:02");
        // The source travels inside the device record; setDeviceTime has no separate argument for
        // it.
        device.timing_time.source = c.source;
        emulator().mark();
        const CommandReply reply = session_.setDeviceTime(device);
        expectOutcome(reply, SessionCommand_SetDeviceTime, c.success, c.message);
        EXPECT_EQ(reply.json,
                  expected(SessionCommand_SetDeviceTime, c.success, c.message,
                           setDeviceTimeResultToJson(
                               {device}, withResult(&DeviceCommandResults::set_device_time, c.success, c.message))));
        const nlohmann::json sent = emulator().requests(kSetClock);
        // Manual is refused before anything is sent. GPS does send one clock request, whose input
        // is simply not compared, so a null sent value there does not mean that no request is
        // expected.
        EXPECT_EQ(sent.size(), c.source == NerivoAPITimeSource_Manual ? 0u : 1u);
        if (c.sent) {
            EXPECT_EQ(sent.at(0)["input"], c.sent);
        }
    }
    // A device that refuses the time.
    StatsThreadInfo device = fresh("00:1b:4e:00:00:02");
    device.timing_time.source = NerivoAPITimeSource_GPS;
    // Here the source is valid and the device itself says no, so the message names the source
    // without giving a further reason.
    failNext(kSetClock);
    expectOutcome(session_.setDeviceTime(device), SessionCommand_SetDeviceTime, false,
                  "Could not set device time from GPS");
}

// Adds an updater that keeps its statuses across the calls of one test. As a member of the derived
// class it is destroyed before session_ and the emulator fixture below it.
class FirmwareCommandTest : public DeviceCommandsTest {
protected:
    std::vector<std::string> emulatorArguments() const override { return {"--fast-firmware"}; }

    // The catalogue of one K+ image and a second entry of another model with
    // the same name and versions.
    std::unordered_map<int32_t, FirmwareInfo> catalogue() {
        FirmwareInfo image =
            corvane::testing::imageInfo(corvane::testing::writeImage(emulator().folder(), "kplus.bin", true));
        image.swversion = {2, 0, 11, 5};
        image.hwversions = {3};
        FirmwareInfo other = image;
        other.type = NerivoAPIDeviceType_XGPS;
        other.file = emulator().folder() + "/x.bin";
        return {{image.type, image}, {other.type, other}};
    }

    FirmwareInfo request(std::array<uint8_t, 4> version = {2, 0, 11, 5}) {
        FirmwareInfo wanted;
        wanted.name = "test image";
        wanted.swversion = version;
        wanted.hwversions = {3};
        return wanted;
    }

    // The update request's record: handle and MAC only.
    StatsThreadInfo requested(uint64_t handle, const char* mac) {
        StatsThreadInfo device;
        device.handle = handle;
        // Goes through fresh() to turn the MAC text into its six bytes. The rest of that record,
        // the model included, is dropped, so updateFirmware has to find the model itself.
        std::memcpy(device.mac, fresh(mac).mac, 6);
        return device;
    }

    NerivoFirmwareUpdater updater_;
};

// The refusals come first, while the updater is still empty, so the check that it holds no status
// is meaningful. The matching request follows on the same updater.
TEST_F(FirmwareCommandTest, StartsOnlyForTheDevicesOwnModelAndTheVersionsAsked) {
    const auto entries = catalogue();
    const std::string noMatch = "Incorrect input firmware. Failure to update device.";
    {
        // Another version, and another model's image, are refused.
        FirmwareInfo wanted = request({2, 0, 11, 6});
        const CommandReply reply =
            session_.updateFirmware(requested(1, "00:1b:4e:00:00:01"), wanted, entries, updater_);
        expectOutcome(reply, SessionCommand_UpdateFirmware, false, noMatch);
        EXPECT_EQ(reply.json, expected(SessionCommand_UpdateFirmware, false, noMatch, ""));
        FirmwareInfo forX = request();
        // Device 2 is given a catalogue with the K+ entry alone. Name and versions match the
        // request, so the model is the only ground for refusing it.
        expectOutcome(
            session_.updateFirmware(requested(2, "00:1b:4e:00:00:02"), forX,
                                    {{NerivoAPIDeviceType_KPlus, entries.at(NerivoAPIDeviceType_KPlus)}}, updater_),
            SessionCommand_UpdateFirmware, false, noMatch);
        EXPECT_TRUE(updater_.getStatuses().empty());
    }
    const StatsThreadInfo device = requested(1, "00:1b:4e:00:00:01");
    FirmwareInfo wanted = request();
    const CommandReply reply = session_.updateFirmware(device, wanted, entries, updater_);
    const std::string message = "Successfully started firmware update of device with mac [00:1b:4e:00:00:01]";
    expectOutcome(reply, SessionCommand_UpdateFirmware, true, message);
    // The caller's request now carries the path and type of the matched entry, which shows that
    // the K+ image was taken and not the one with the same name.
    EXPECT_EQ(wanted.file, entries.at(NerivoAPIDeviceType_KPlus).file);
    EXPECT_EQ(wanted.type, NerivoAPIDeviceType_KPlus);
    FirmwareUpdateResult started;
    started.start_success = true;
    started.message = message;
    EXPECT_EQ(reply.json, expected(SessionCommand_UpdateFirmware, true, message,
                                   firmwareUpdatesToJson({FirmwareUpdateStatus{device, started}})));
    // The reply only says that the update started. The test waits for the outcome in the updater,
    // so the flash is not cut short when the fixture is taken down.
    EXPECT_TRUE(eventually([&] { return updater_.getStatus(device).update_success; }));
}

// Runs one complete update first, so that the updater already has an entry for the device on which
// the later refusal can be noted. Then a capture is started and the same update is asked for
// again.
TEST_F(FirmwareCommandTest, RefusedWhileADeviceCaptures) {
    const auto entries = catalogue();
    const StatsThreadInfo device = requested(1, "00:1b:4e:00:00:01");
    FirmwareInfo wanted = request();
    ASSERT_EQ(session_.updateFirmware(device, wanted, entries, updater_).result_code, 0u);
    ASSERT_TRUE(eventually([&] { return updater_.getStatus(device).update_success; }));
    // The job reports success a moment before it counts as finished.
    ASSERT_TRUE(eventually([] { return !StatsThread::firmware_update_in_progress("capture"); }));

    StatsThreadInfo capturing = fresh("00:1b:4e:00:00:01");
    capturing.setCapturePath(u"trace");
    capturing.dd_config.cacheSize = 104857600;
    // The capture folder, an underscore followed by today's UTC date, is made before the capture
    // starts. The ASSERTs matter: without a running capture the refusal below could not be tested.
    ASSERT_TRUE(createDirectories(Configuration::instance().getCapturePath() + "/_" + todayUtc()));
    ASSERT_EQ(StatsThread::api_start(capturing), CommandSuccess);

    emulator().mark();
    FirmwareInfo again = request();
    const CommandReply reply = session_.updateFirmware(device, again, entries, updater_);
    EXPECT_EQ(reply.command, SessionCommand_UpdateFirmware);
    // This refusal has its own code pair, 14 and 400, so expectOutcome() does not fit.
    EXPECT_EQ(reply.result_code, 14u);
    EXPECT_EQ(reply.http_status, 400u);
    EXPECT_EQ(reply.message, "It is impossible to start a firmware update if any device is currently capturing");
    EXPECT_EQ(nlohmann::json::parse(reply.json).count("command_result"), 0u);
    EXPECT_TRUE(emulator().requests(0xCB202400).empty());
    bool refusalNoted = false;
    // find() hands the entry to the callback, so the flag is copied out to be checked afterwards.
    // The outer check makes sure that an entry was found, and tells a missing entry from a flag
    // that was not set.
    EXPECT_TRUE(
        updater_.find(device, [&](StatsThreadReference& entry) { refusalNoted = entry.info.update_start_failed; }));
    EXPECT_TRUE(refusalNoted);
    EXPECT_EQ(StatsThread::api_stop(capturing), CommandSuccess);
}

// The catalogue and the update request read short version texts
// differently ("1.2" is 1.2.2.2 in the catalogue, 1.0.0.2 in a request);
// the four-part text the firmware list writes means the same to both.
TEST_F(FirmwareCommandTest, VersionsPostedBackAsTheFirmwareListWritesThem) {
    const std::string saved = Configuration::instance().getFirmwareFolder();
    Configuration::instance().setFirmwareFolder(emulator().folder());
    corvane::testing::writeImage(emulator().folder(), "kplus.bin", true);
    writeWholeFile(emulator().folder() + "/firmware.xml",
                   "<devices><device><name>K+ image</name><file>kplus.bin</file><swversion>1.2</swversion>"
                   "<hwversion>3</hwversion><type>5</type></device></devices>");
    FirmwareStash catalogue;
    // The result is kept and the folder put back before it is asserted. A failing ASSERT leaves
    // the test at once, and the shared configuration would otherwise keep pointing at this test's
    // folder.
    const bool loaded = catalogue.load();
    Configuration::instance().setFirmwareFolder(saved);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(catalogue.entries.at(NerivoAPIDeviceType_KPlus).swversion, (std::array<uint8_t, 4>{1, 2, 2, 2}));

    const nlohmann::json listed = nlohmann::json::parse(firmwaresToJson(catalogue.entries))["firmwares"].at(0);
    EXPECT_EQ(listed["sw_firmware_version"], "1.2.2.2");
    // Takes the path of a posted request: JSON body, parser, then the session. It returns the
    // parsed version next to the reply, so a wrong result can be traced to the parsing or to the
    // matching.
    auto post = [&](const nlohmann::json& version) {
        const nlohmann::json body = {{"device", {{"mac", "00:1b:4e:00:00:01"}}},
                                     {"firmware",
                                      {{"firmware_name", listed["firmware_name"]},
                                       {"sw_firmware_version", version},
                                       {"hw_firmware_version", listed["hw_firmware_version"]}}}};
        ParsedRequest request;
        StatsThreadInfo device;
        FirmwareInfo wanted;
        EXPECT_TRUE(parseUpdateNerivoFirmwareRequest(request, device, wanted, body.dump()));
        return std::pair{wanted.swversion, session_.updateFirmware(device, wanted, catalogue.entries, updater_)};
    };
    const auto [shortVersion, refused] = post("1.2");
    EXPECT_EQ(shortVersion, (std::array<uint8_t, 4>{1, 0, 0, 2}));
    EXPECT_EQ(refused.message, "Incorrect input firmware. Failure to update device.");
    const auto [fullVersion, started] = post(listed["sw_firmware_version"]);
    EXPECT_EQ(fullVersion, (std::array<uint8_t, 4>{1, 2, 2, 2}));
    EXPECT_EQ(started.result_code, 0u);
    const StatsThreadInfo device = requested(1, "00:1b:4e:00:00:01");
    EXPECT_TRUE(eventually([&] { return updater_.getStatus(device).update_success; }));
}

}  // namespace
