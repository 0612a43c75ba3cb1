// The capture session's start and stop on the emulator, the sentinel
// stand-in and an Elasticsearch stand-in.

#include "capture_tools.h"
#include "platform/unique_fd.h"
#include "peers/checked_when_ended.h"
#include "peers/command_line.h"
#include "session/capture_session_fixture.h"
#include "session/sessioncodes.h"
#include "today_utc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace corvane::testing {
namespace {

using nlohmann::json;

struct Outcome {
    uint32_t result;
    // 6 stands in the rows that are refused before the analyser is asked for anything; the
    // document then shows the analyser as free of errors.
    uint32_t analyzerCode;
    uint32_t httpStatus;
};

// The reply must carry a JSON document, because parsing an empty string throws. A caller that
// expects no document has to compare the fields itself, as the test for an unknown start kind
// does.
void expectOutcome(const CommandReply& reply, const Outcome& expected, const std::string& label = "") {
    EXPECT_EQ(reply.result_code, expected.result) << label << reply.json;
    EXPECT_EQ(reply.http_status, expected.httpStatus) << label << reply.json;
    const json document = json::parse(reply.json);
    // The analyser's error flag is independent of the overall result: {6, 6, 507} is a refused
    // start and still expects "0", while {3, 3, 503} expects "1".
    const bool analyzerError = expected.analyzerCode != 0 && expected.analyzerCode != 6;
    EXPECT_EQ(document["analyzer"]["errors"], analyzerError ? "1" : "0") << label << reply.json;
    // 6 is looked up as 0, so both expect the same text; other codes expect their own.
    const uint32_t shown = expected.analyzerCode == 6 ? 0 : expected.analyzerCode;
    EXPECT_EQ(document["analyzer"]["message"], Sentinel::resultText(static_cast<int32_t>(shown)))
        << label << reply.json;
}

// For "tap one" and "capture" this gives the capture path, then "tap one_" with today's UTC date,
// then "capture.pcapng". The date is taken when the helper is called, not when the capture began.
std::string fileOf(const std::string& capturePath, const std::string& name, const std::string& file) {
    return capturePath + "/" + name + "_" + todayUtc() + "/" + file + ".pcapng";
}

TEST_F(CaptureSessionTest, CaptureStartsTheAnalyserAndTheDevicesAndStopsThemAgain) {
    AmbrelSession session;
    session.setSentinel(settings());
    // The first device names no file and is looked for under "capture" at the end. The second asks
    // for "dir/second", of which only the last part is expected to reach the file name.
    session.setDevices({selected(1, "tap one"), selected(2, "tap-2", u"dir/second")});
    // Built before the start, so that the arguments the analyser received can be compared with
    // what the session announced.
    const std::string expectedCommand = session.buildCaptureCommand();

    const CommandReply started = session.start(AmbrelSession::StartKind_Capture);
    expectOutcome(started, {0, 0, 200});
    EXPECT_EQ(started.message, "Correctly started capture");
    const json document = json::parse(started.json);
    EXPECT_EQ(document["command"], "start");
    ASSERT_EQ(document["nerivos"].size(), 2u);
    EXPECT_EQ(document["nerivos"][0]["name"], "tap one (00:1b:4e:00:00:01)");
    EXPECT_EQ(document["nerivos"][1]["errors"], "0");
    EXPECT_TRUE(session.isActive());
    EXPECT_GT(session.startTs(), 0u);
    // An end time of 0 marks a session that has not ended.
    EXPECT_EQ(session.endTs(), 0u);

    // The start answers once the analyser runs, not once it has written.
    ASSERT_TRUE(eventually([&] { return !runs().empty() && runs()[0].has("ready"); }, 30s));
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].argv, splitCommandLine(expectedCommand));
    EXPECT_TRUE(capturing(1));
    EXPECT_TRUE(capturing(2));
    EXPECT_TRUE(log_.contains("Starting APIs Capture for device [00:1b:4e:00:00:02]"));

    const CommandReply stopped = stopUntilIdle(session, [&] { return session.stop(); });
    expectOutcome(stopped, {0, 0, 200});
    EXPECT_EQ(stopped.message, "Correctly stopped capture");
    EXPECT_EQ(json::parse(stopped.json)["command"], "stop");
    EXPECT_FALSE(session.isActive());
    // Equality is allowed because a short capture can start and stop on the same clock value.
    EXPECT_GE(session.endTs(), session.startTs());
    // The analyser is ended through its standard input: exactly one STOP line must have arrived,
    // and the run must also carry the "eof" mark.
    EXPECT_EQ(runs()[0].input, "STOP\r\n");
    EXPECT_TRUE(runs()[0].has("eof"));
    EXPECT_FALSE(capturing(1));
    EXPECT_FALSE(capturing(2));

    for (const std::string& file :
         {fileOf(capturePath(), "tap one", "capture"), fileOf(capturePath(), "tap-2", "second")}) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // With -c capinfos counts the packets, for which it has to read through the file, so a
        // damaged capture gives a nonzero exit status. Mere existence of the file would not show
        // that.
        const nerivo::testing::ToolResult read = nerivo::testing::runTool({"capinfos", "-c", file});
        EXPECT_EQ(read.exitStatus, 0) << file << read.err;
    }
}

// Each row spoils one thing of a capture that would otherwise start; the
// earlier checks come first, so a row that spoils two things shows the order.
TEST_F(CaptureSessionTest, RefusalsComeInTheirOrderAndStartNothing) {
    struct Row {
        const char* name;
        // Gets the test as well as the session, because selected() belongs to the fixture. It runs
        // on a session that is ready to start.
        std::function<void(CaptureSessionTest&, AmbrelSession&)> spoil;
        Outcome expected;
        // Searched for as a part of the log, so a row can stop before text that varies, as the
        // folder rows do before the path.
        const char* logLine;
    };
    // Works on a copy of the settings, so the object the session held before stays as it was. The
    // session must already have settings, since they are dereferenced here.
    auto elasticDown = [](CaptureSessionTest&, AmbrelSession& session) {
        auto analyzer = std::make_shared<Sentinel>(*session.sentinel());
        analyzer->es_port = std::to_string(freePort());
        session.setSentinel(analyzer);
    };
    const std::vector<Row> rows = {
        {"low space",
         [](CaptureSessionTest&, AmbrelSession& session) {
             // 5 % of 10 GiB is 512 MiB, so 400 MiB misses that limit and the 2 GiB one too.
             AmbrelSession::setDiskSpaceProbe(
                 [](const std::string&) { return AmbrelSession::DiskSpace{400LL << 20, 10LL << 30}; });
             // Missing settings alone answer 1 and 500, as the row "no analyser" shows. Getting 6
             // and 507 here proves that disk space is checked first.
             session.setSentinel(nullptr);
         },
         {6, 6, 507}, "[Start Capture] Failed because disk space is not enough"},
        {"space unknown",
         [](CaptureSessionTest&, AmbrelSession&) {
             // A probe that cannot tell the space answers -1, which is treated like a full disk.
             AmbrelSession::setDiskSpaceProbe([](const std::string&) { return AmbrelSession::DiskSpace{-1, -1}; });
         },
         {6, 6, 507}, "[Start Capture] Failed because disk space is not enough"},
        {"no analyser", [](CaptureSessionTest&, AmbrelSession& session) { session.setSentinel(nullptr); },
         {1, 6, 500}, "[Start Capture] Failed because we miss information or nerivo_devices for the capture"},
        {"nothing selected", [](CaptureSessionTest&, AmbrelSession& session) { session.setDevices({}); },
         {1, 6, 500}, "[Start Capture] Failed because we miss information or nerivo_devices for the capture"},
        {"seven entries, Elasticsearch down",
         [elasticDown](CaptureSessionTest& test, AmbrelSession& session) {
             std::vector<StatsThreadInfo> seven;
             for (int i = 0; i < 7; ++i) {
                 // The index alternates between devices 1 and 2, so two connected devices fill
                 // seven entries. The limit of six therefore counts entries, not different
                 // devices.
                 seven.push_back(test.selected(1 + i % 2, "tap" + std::to_string(i)));
             }
             session.setDevices(seven);
             // With Elasticsearch down as well, result 9 instead of 10 shows that the count is
             // checked before the connection.
             elasticDown(test, session);
         },
         {9, 6, 400}, "[Start Capture] Failed because too many nerivo_devices in parallel"},
        {"not connected, seven entries",
         [](CaptureSessionTest& test, AmbrelSession& session) {
             // Six good entries and an absent one make seven, which is too many as well. Result 8
             // instead of 9 shows that availability is checked before the count.
             std::vector<StatsThreadInfo> seven(6, test.selected(1, "tap"));
             StatsThreadInfo absent = test.selected(2, "gone");
             // Changing the last byte gives an address that belongs to neither emulated device.
             absent.mac[5] = 0x77;
             seven.push_back(absent);
             session.setDevices(seven);
         },
         {8, 6, 503}, "[Start Capture] Failed because the requested nerivo_devices are not available"},
        {"Elasticsearch down", elasticDown, {10, 6, 503},
         "[Start Capture] Failed because elastic is not available at the given address."},
        {"friendly name with a folder",
         [](CaptureSessionTest& test, AmbrelSession& session) {
             // The first name is usable and only the second is refused. The folder count below
             // must still be unchanged, so no folder for "tap" may be left behind either.
             session.setDevices({test.selected(1, "tap"), test.selected(2, "../up")});
         },
         {1, 6, 500}, "[Prepare Capture] Failed to create folder for '../up' at '"},
        {"friendly name with a drive colon",
         [](CaptureSessionTest& test, AmbrelSession& session) { session.setDevices({test.selected(1, "C:tap")}); },
         {1, 6, 500}, "[Prepare Capture] Failed to create folder for 'C:tap' at '"},
        {"friendly name \"..\"",
         [](CaptureSessionTest& test, AmbrelSession& session) { session.setDevices({test.selected(1, "..")}); },
         {1, 6, 500}, "[Prepare Capture] Failed to create folder for '..' at '"},
        {"two devices, one file",
         [](CaptureSessionTest& test, AmbrelSession& session) {
             // Equal friendly names lead to the same folder, and "other/same" is reduced to
             // "same", so both devices would end up at one path.
             session.setDevices({test.selected(1, "tap", u"same"), test.selected(2, "tap", u"other/same")});
         },
         {1, 6, 500}, "would write the same file"},
        {"refused command",
         [](CaptureSessionTest&, AmbrelSession& session) {
             // The quote in the interface name makes the command line unusable. This is the one
             // row with analyser code 2, because the refusal comes from the launch itself and not
             // from an earlier check.
             session.setInterfaces({NetworkInterface(0, "eth\"0", "02:00:00:00:00:01")});
         },
         {1, 2, 500}, "[Start Capture] Failed because Sentinel could not be started"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The probe is static and the first rows replace it, so each row begins with plenty of
        // space again: 100 GiB of 1 TiB is nearly 10 %.
        AmbrelSession::setDiskSpaceProbe(
            [](const std::string&) { return AmbrelSession::DiskSpace{100LL << 30, 1LL << 40}; });
        const size_t runsBefore = runs().size();
        // Iterating a folder that does not exist throws, so a missing capture path counts as zero
        // entries.
        const size_t folderEntries = std::filesystem::exists(capturePath())
                                         ? std::distance(std::filesystem::directory_iterator(capturePath()), {})
                                         : 0;
        AmbrelSession session;
        selectTwoDevices(session);
        row.spoil(*this, session);
        // Opened just before the start, since several rows expect the same text.
        ServerLog log;
        expectOutcome(session.start(AmbrelSession::StartKind_Capture), row.expected, row.name);
        EXPECT_TRUE(log.contains(row.logLine)) << log.text();
        EXPECT_FALSE(session.isActive());
        EXPECT_EQ(session.startTs(), 0u);
        EXPECT_EQ(runs().size(), runsBefore);
        EXPECT_FALSE(capturing(1));
        EXPECT_FALSE(capturing(2));
        // The command line is built after the folders are made.
        if (row.expected.analyzerCode == 6) {
            const size_t after = std::filesystem::exists(capturePath())
                                     ? std::distance(std::filesystem::directory_iterator(capturePath()), {})
                                     : 0;
            EXPECT_EQ(after, folderEntries);
        }
    }
}

TEST_F(CaptureSessionTest, EveryDeviceFailingStopsTheAnalyserAgain) {
    // Without an id the fault applies to both devices, unlike the next test, which names device 2.
    emulator().control({{"cmd", "fault"}, {"code", kDiskDumpStart}, {"kind", "fail"}, {"count", -1}});
    AmbrelSession session;
    selectTwoDevices(session);
    const CommandReply reply = session.start(AmbrelSession::StartKind_Capture);
    // The analyser itself started properly, so its code is 0 although the whole start failed; the
    // errors stand with the devices.
    expectOutcome(reply, {1, 0, 500});
    const json document = json::parse(reply.json);
    ASSERT_EQ(document["nerivos"].size(), 2u);
    EXPECT_EQ(document["nerivos"][0]["errors"], "1");
    EXPECT_EQ(document["nerivos"][1]["message"], "Error executing command");
    EXPECT_TRUE(log_.contains("All Nerivo devices failed to start, stopping Sentinel"));
    ASSERT_EQ(runs().size(), 1u);
    // The run exists and has received STOP, so the analyser is started before the devices and
    // taken down again before the reply is given. That is why nothing is waited for here.
    EXPECT_EQ(runs()[0].input, "STOP\r\n");
    EXPECT_FALSE(Sentinel::isRunning());
    EXPECT_FALSE(session.isActive());
}

TEST_F(CaptureSessionTest, OneDeviceFailingLeavesTheCaptureOnTheOther) {
    emulator().control({{"cmd", "fault"}, {"id", 2}, {"code", kDiskDumpStart}, {"kind", "fail"}, {"count", -1}});
    AmbrelSession session;
    selectTwoDevices(session);
    const CommandReply reply = session.start(AmbrelSession::StartKind_Capture);
    // One working device is enough for a successful start; the failure shows only in the second
    // device's own entry.
    expectOutcome(reply, {0, 0, 200});
    const json document = json::parse(reply.json);
    EXPECT_EQ(document["nerivos"][0]["errors"], "0");
    EXPECT_EQ(document["nerivos"][1]["errors"], "1");
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(capturing(1));
    // The result is 0 and not 5: a device that never started does not count as still capturing.
    expectOutcome(stopUntilIdle(session, [&] { return session.stop(); }), {0, 0, 200});
}

TEST_F(CaptureSessionTest, InterfacesAloneStartTheAnalyserAlone) {
    AmbrelSession session;
    session.setSentinel(settings());
    session.setInterfaces({NetworkInterface(0, "eth0", "02:00:00:00:00:01")});
    const CommandReply reply = session.start(AmbrelSession::StartKind_Capture);
    expectOutcome(reply, {0, 0, 200});
    const json document = json::parse(reply.json);
    EXPECT_TRUE(document["nerivos"].empty());
    EXPECT_EQ(document["interfaces"][0]["name"], "eth0");
    ASSERT_TRUE(eventually([&] { return !runs().empty(); }, 30s));
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(emulator().requests(kDiskDumpStart).empty());
    expectOutcome(session.stop(), {0, 0, 200});
    EXPECT_FALSE(session.isActive());
}

// The steps build on each other: runs() keeps growing through the test, and one session is reused
// from the refused analysis to the held one. Moving or adding a step changes the counts expected
// further down.
TEST_F(CaptureSessionTest, AnalysisOutcomes) {
    AmbrelSession withoutSettings;
    withoutSettings.setCaptureFile(folder_ / "upload.pcap");
    expectOutcome(withoutSettings.start(AmbrelSession::StartKind_Analysis), {1, 6, 500});

    AmbrelSession withoutFile;
    withoutFile.setSentinel(settings());
    // With settings but no file the refusal carries code 2 from the analyser, whereas missing
    // settings give 6 above, where no analyser could be asked.
    expectOutcome(withoutFile.start(AmbrelSession::StartKind_Analysis), {1, 2, 500});
    EXPECT_FALSE(withoutFile.isActive());

    // Another analyser of this server already runs.
    Sentinel other;
    other.command = quoteArgument(SENTINEL_STANDIN_PATH) + " /c --interface eth9 --dns-mode 1";
    ASSERT_EQ(other.start(), Sentinel::Success);
    AmbrelSession whileRunning;
    whileRunning.setSentinel(settings());
    whileRunning.setCaptureFile(folder_ / "upload.pcap");
    const CommandReply refused = whileRunning.start(AmbrelSession::StartKind_Analysis);
    expectOutcome(refused, {3, 3, 503});
    EXPECT_EQ(refused.message, "Unable to start capture analysis, another capture is running");
    // Stops whichever analyser is running, here the one started directly. Without this the next
    // analysis would be refused with 3 again.
    EXPECT_EQ(Sentinel::stop(), Sentinel::Success);

    // The program fails on a file it cannot read, every time; each attempt
    // is checked once it has ended.
    Sentinel::setWaits(checkedWhenEnded());
    whileRunning.setCaptureFile(folder_ / "missing.pcap");
    const CommandReply neverRan = whileRunning.start(AmbrelSession::StartKind_Analysis);
    expectOutcome(neverRan, {1, 1, 500});
    EXPECT_EQ(json::parse(neverRan.json)["command"], "analyze");
    EXPECT_FALSE(whileRunning.isActive());
    // The 1 is the analyser started directly above; the refused sessions added no run. The rest is
    // one run for each launch attempt.
    EXPECT_EQ(runs().size(), 1u + Sentinel::kLaunchAttempts);
    EXPECT_EQ(runs().back().end, "unreadable");

    // A short analysis is over by the check: started once, and the session
    // is idle again as a stop would leave it.
    const std::string small = folder_ / "small.pcap";
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the analysis starts.
    std::ofstream(small) << "a few packets";
    whileRunning.setCaptureFile(small);
    const CommandReply done = whileRunning.start(AmbrelSession::StartKind_Analysis);
    expectOutcome(done, {0, 0, 200});
    // Exactly one more run than before: an analysis that has ended properly by the check is not
    // launched again.
    EXPECT_EQ(runs().size(), 2u + Sentinel::kLaunchAttempts);
    EXPECT_EQ(runs().back().end, "done");
    EXPECT_TRUE(eventually([&] { return !whileRunning.isActive(); }));
    EXPECT_GE(whileRunning.endTs(), whileRunning.startTs());
    // Back to timed waits, because the next analysis does not end until the test releases it, and
    // a check that waits for the end would never come.
    Sentinel::setWaits({100ms, 200ms, 500ms, 10s});

    // The stand-in ends once it has read its file; a pipe holds it until
    // the test lets it go.
    const std::string held = folder_ / "held.pcap";
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    whileRunning.setCaptureFile(held);
    const CommandReply started = whileRunning.start(AmbrelSession::StartKind_Analysis);
    expectOutcome(started, {0, 0, 200});
    EXPECT_EQ(started.message, "Correctly started analysis");
    EXPECT_TRUE(whileRunning.isActive());
    EXPECT_TRUE(emulator().requests(kDiskDumpStart).empty());
    // Opening fails until the stand-in has opened its end, which a loaded
    // machine's may not have done by the start's check.
    nerivo::platform::UniqueFd writer;
    EXPECT_TRUE(eventually([&] {
        // With O_NONBLOCK the open fails at once while there is no reader, so eventually() can
        // retry instead of hanging. O_CLOEXEC keeps the write end out of programs started later,
        // where it would hold the pipe open.
        writer = nerivo::platform::UniqueFd(::open(held.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        return writer.valid();
    }));
    writer.reset();
    EXPECT_TRUE(eventually([&] { return !Sentinel::isRunning(); }));
    EXPECT_EQ(runs().back().end, "done");
    // The analysis has ended its session.
    EXPECT_FALSE(whileRunning.isActive());
    EXPECT_GE(whileRunning.endTs(), whileRunning.startTs());
}

TEST_F(CaptureSessionTest, AnotherKindAnswersTheDefaultReply) {
    AmbrelSession session;
    // 7 is neither a capture nor an analysis. The document stays empty, so the fields are compared
    // directly instead of through expectOutcome.
    const CommandReply reply = session.start(7);
    EXPECT_EQ(reply.result_code, 0u);
    EXPECT_EQ(reply.http_status, 200u);
    EXPECT_TRUE(reply.json.empty());
    EXPECT_FALSE(session.isActive());
}

TEST_F(CaptureSessionTest, ASecondStartLeavesTheRunningCaptureAlone) {
    AmbrelSession session;
    session.setSentinel(settings());
    session.setDevices({selected(1, "tap")});
    expectOutcome(session.start(AmbrelSession::StartKind_Capture), {0, 0, 200});
    const uint64_t startedAt = session.startTs();

    const CommandReply again = session.start(AmbrelSession::StartKind_Capture);
    expectOutcome(again, {3, 3, 503});
    EXPECT_EQ(again.message, "Cannot start capture, it is still running");
    ASSERT_TRUE(eventually([&] { return !runs().empty(); }, 30s));
    EXPECT_EQ(runs().size(), 1u);
    // A refused start must not overwrite the times of the capture in progress, nor send the device
    // a second request.
    EXPECT_EQ(session.startTs(), startedAt);
    EXPECT_EQ(emulator().requests(kDiskDumpStart).size(), 1u);
}

TEST_F(CaptureSessionTest, ADeviceThatKeepsCapturingKeepsTheSessionActive) {
    AmbrelSession session;
    selectTwoDevices(session);
    expectOutcome(session.start(AmbrelSession::StartKind_Capture), {0, 0, 200});
    // Set only after the start, so that device 2 captures normally and then fails to stop.
    emulator().control({{"cmd", "fault"}, {"id", 2}, {"code", kDiskDumpStop}, {"kind", "fail"}, {"count", -1}});

    const CommandReply reply = session.stop();
    // A partial stop is still answered with 200; result 5 and the device entries tell the caller
    // that something goes on.
    expectOutcome(reply, {5, 0, 200});
    EXPECT_EQ(reply.message, "Correctly stopped the selected nerivo_devices, however the capture didn't stop "
                             "completely because there are still nerivo_devices capturing");
    const json document = json::parse(reply.json);
    EXPECT_EQ(document["nerivos"][0]["errors"], "0");
    EXPECT_EQ(document["nerivos"][1]["errors"], "1");
    EXPECT_TRUE(log_.contains("[Stop Capture] Failed to stop capture on Nerivo (tap-2)"));
    EXPECT_TRUE(session.isActive());
    // The end time is not set while a device is still capturing.
    EXPECT_EQ(session.endTs(), 0u);
    // Device 1 took the stop; a busy machine's may still be finishing its file.
    EXPECT_TRUE(eventually([&] { return !capturing(1); }, 30s));
    EXPECT_TRUE(capturing(2));

    emulator().control({{"cmd", "clear_faults"}});
    // The session has kept its devices, so repeating the stop completes it once the device obeys.
    expectOutcome(stopUntilIdle(session, [&] { return session.stop(); }), {0, 0, 200});
    EXPECT_FALSE(session.isActive());
    EXPECT_FALSE(capturing(2));
}

TEST_F(CaptureSessionTest, StopWithNothingSelected) {
    AmbrelSession idle;
    expectOutcome(idle.stop(), {0, 0, 200});

    Sentinel other;
    other.command = quoteArgument(SENTINEL_STANDIN_PATH) + " /c --interface eth9 --dns-mode 1";
    ASSERT_EQ(other.start(), Sentinel::Success);
    const CommandReply reply = idle.stop();
    // The session knows of no interfaces or devices while an analyser is running. It reports an
    // error, yet the analyser is stopped all the same.
    expectOutcome(reply, {1, 0, 500});
    EXPECT_TRUE(log_.contains("[Stop Capture] Stopping Sentinel session while missing interfaces information"));
    EXPECT_FALSE(Sentinel::isRunning());
}

TEST(DiskSpaceRule, FivePercentOrTwoGibibytes) {
    struct Row {
        int64_t available;
        int64_t total;
        bool enough;
    };
    // Reaching either limit is enough: 3 GiB of 100 TiB passes on the absolute limit, 512 MiB of
    // 10 GiB on the share. A negative value on either side refuses, even with 10 GiB available.
    // For 0 of 0 the share is 0, which 0 reaches.
    const std::vector<Row> rows = {
        {400LL << 20, 10LL << 30, false},         // below 5 % and below 2^31
        {3LL << 30, 100LL << 40, true},           // at least 2^31
        {512LL << 20, 10LL << 30, true},          // exactly 5 %
        {2147483648LL, 1LL << 50, true},          // exactly 2^31
        {1LL << 30, 100LL << 30, false},          // 1 %
        {-1, 10LL << 30, false},
        {10LL << 30, -1, false},
        {0, 0, true},                             // nothing of nothing
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AmbrelSession::isEnoughDiskSpace(row.available, row.total), row.enough)
            << row.available << " of " << row.total;
    }
}

}  // namespace
}  // namespace corvane::testing
