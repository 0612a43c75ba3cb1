// The analysis program's command lines, as the stand-in receives them: each
// session's command is started for real and the recorded argv compared
// token by token.

#include "analyzer_fixture.h"
#include "core/utils.h"
#include "peers/command_line.h"
#include "session/ambrelsession.h"
#include "today_utc.h"

#include <cstdio>
#include <memory>

namespace corvane::testing {
namespace {

StatsThreadInfo device(const std::string& name, uint32_t seconds, uint32_t files, NerivoAPIState loop, bool keep) {
    StatsThreadInfo info;
    info.friendly_name = name;
    info.dd_config.durationLimit = seconds;
    info.dd_config.fileCount = files;
    info.dd_config.loop = loop;
    info.keep_files = keep ? 1 : 0;
    return info;
}

// Id and MAC are fillers: the expected tokens hold the name alone.
NetworkInterface interface(const std::string& name) { return NetworkInterface(0, name, "00:11:22:33:44:55"); }

// Brace lists fill it in the order dns, arp, pkt, so {0, 1, 1} turns dns off; {} leaves the three
// on.
struct Flags {
    // 1 is expected to give "--dns-mode 1" and 0 to give "--dns-mode 3"; the option is present
    // either way.
    uint8_t dns = 1;
    uint8_t arp = 1;
    uint8_t pkt = 1;
};

struct CaptureCase {
    const char* title;
    std::vector<NetworkInterface> interfaces;
    std::vector<StatsThreadInfo> devices;
    Flags flags;
    // After the program, "/c" and the --interface and -P tokens, which the
    // test writes from the selection.
    std::vector<std::string> tail;
};

class AnalyzerCommandsTest : public AnalyzerTest {
protected:
    // Shared ownership lets a test keep its own handle and change the settings after the session
    // has them. The es_ fields stay at their defaults, which dumpFlows() spells out.
    std::shared_ptr<Sentinel> settings(Flags flags = {}) const {
        auto sentinel = std::make_shared<Sentinel>();
        sentinel->dns = flags.dns;
        sentinel->arp_stats = flags.arp;
        sentinel->pkt_stats = flags.pkt;
        return sentinel;
    }

    std::string dumpFlows() const { return "es;nerivo;ambrel;http://localhost:9200/_bulk;"; }
    std::string folderOf(const std::string& name) const { return context().capturePath + "/" + name + "_" + todayUtc(); }

    // The argv of the stand-in's first run of the command; stops it.
    std::vector<std::string> launchedArgv(const std::string& command) {
        Sentinel sentinel;
        sentinel.command = command;
        EXPECT_EQ(sentinel.start(), Sentinel::Success);
        EXPECT_TRUE(firstRunRecorded("ready"));
        EXPECT_EQ(Sentinel::stop(), Sentinel::Success);
        auto all = runs();
        return all.empty() ? std::vector<std::string>{} : all[0].argv;
    }
};

// "--http-nerivo-index" is absent in the two cases with a device that does not keep its files or
// that captures in a loop. One interface name ends in a backslash, which would escape a closing
// quote put right after it, so that case fails unless the quoting allows for it.
TEST_F(AnalyzerCommandsTest, CaptureCommandReachesTheProgramTokenByToken) {
    const std::string address = kServerAddress;
    const std::vector<CaptureCase> cases = {
        {"two interfaces, dns off", {interface("eth0"), interface("eth1")}, {}, {0, 1, 1},
         {"--dump-flows", dumpFlows(), "--http-nerivo-index", address, "--dns-mode", "3", "--arp-es", "--pkt-stats-es"}},
        {"device keeping files, loop absent", {}, {device("tap-1", 60, 10, NerivoAPIState_DontCare, true)}, {},
         {"--dump-flows", dumpFlows(), "--http-nerivo-index", address, "--dns-mode", "1", "--arp-es", "--pkt-stats-es"}},
        {"device not keeping files", {interface("eth0")}, {device("tap-1", 60, 10, 0, false)}, {1, 0, 1},
         {"--dump-flows", dumpFlows(), "--dns-mode", "1", "--pkt-stats-es"}},
        {"device capturing in a loop", {}, {device("tap-2", 0, 0, 1, true)}, {1, 1, 0},
         {"--dump-flows", dumpFlows(), "--dns-mode", "1", "--arp-es"}},
        {"two devices, one file count without limit", {interface("lan;1 \\")},
         {device("tap 1", 3600, 0xFFFFFFFF, 0, true), device("right\\", 5, 2, NerivoAPIState_DontCare, true)}, {0, 0, 0},
         {"--dump-flows", dumpFlows(), "--http-nerivo-index", address, "--dns-mode", "3"}},
    };
    for (const CaptureCase& test : cases) {
        SCOPED_TRACE(test.title);
        AmbrelSession session;
        session.setSentinel(settings(test.flags));
        session.setInterfaces(test.interfaces);
        session.setDevices(test.devices);

        std::vector<std::string> expected = {SENTINEL_STANDIN_PATH, "/c"};
        for (const NetworkInterface& selected : test.interfaces) {
            expected.insert(expected.end(), {"--interface", selected.name});
        }
        for (const StatsThreadInfo& selected : test.devices) {
            // The file count goes through int32_t, so 0xFFFFFFFF is written as -1: the token of
            // the device "tap 1" ends in ";3600;-1;1".
            expected.insert(expected.end(),
                            {"-P", selected.friendly_name + ";" + folderOf(selected.friendly_name) + ";" +
                                       std::to_string(selected.dd_config.durationLimit) + ";" +
                                       std::to_string(static_cast<int32_t>(selected.dd_config.fileCount)) + ";" +
                                       (selected.keep_files ? "1" : "0")});
        }
        expected.insert(expected.end(), test.tail.begin(), test.tail.end());

        // launchedArgv reads the first run in the file, so a record left from the case before
        // would be compared instead.
        std::remove(recordFile().c_str());
        EXPECT_EQ(launchedArgv(session.buildCaptureCommand(context())), expected);
    }
}

TEST_F(AnalyzerCommandsTest, TheFirstDeviceFieldsAreTheFolderDurationCountAndKeepFlag) {
    AmbrelSession session;
    session.setSentinel(settings());
    session.setDevices({device("tap-1", 60, 10, NerivoAPIState_DontCare, true)});
    const std::string command = session.buildCaptureCommand(context());
    EXPECT_NE(command.find(" -P \"tap-1;" + folderOf("tap-1") + ";60;10;1\" "), std::string::npos) << command;
    // rfind with position 0 can match at the very start alone, so this is a starts-with test; with
    // no interfaces chosen, -P follows "/c" directly.
    EXPECT_EQ(command.rfind("\"" + std::string(SENTINEL_STANDIN_PATH) + "\" /c -P ", 0), 0u) << command;
}

// The settings switch dns, arp and pkt off, yet the analysis is expected with "--dns-mode 1" and
// both statistics options. The blank in the file name shows that the path arrives as one token.
TEST_F(AnalyzerCommandsTest, AnalysisCommandCarriesTheFixedFlagsWhateverTheSettings) {
    const std::string upload = folder_ / "upload one.pcapng";
    writeWholeFile(upload, std::string(1234, 'x'));
    AmbrelSession session;
    session.setSentinel(settings({0, 0, 0}));
    session.setCaptureFile(upload);

    Sentinel sentinel;
    sentinel.command = session.buildAnalysisCommand(context());
    sentinel.start();
    ASSERT_TRUE(firstRunRecorded("done"));
    Sentinel::stop();
    const StandinRun run = runs().at(0);
    EXPECT_EQ(run.argv, (std::vector<std::string>{SENTINEL_STANDIN_PATH, "/c", "--interface", upload, "--dump-flows",
                                                  dumpFlows(), "--http-nerivo-index", kServerAddress,
                                                  "--shutdown-when-done", "--dns-mode", "1", "--arp-es",
                                                  "--pkt-stats-es", "--daemon"}));
    EXPECT_TRUE(run.has("analysed"));
}

TEST_F(AnalyzerCommandsTest, TheServersSettingsGiveProgramAddressAndCaptureFolder) {
    // The configuration is one object for the whole process, so the old values are saved and put
    // back before the first check.
    Configuration& configuration = Configuration::instance();
    const std::string host = configuration.getHost();
    const uint32_t port = configuration.getPort();
    const std::string capturePath = configuration.getCapturePath();
    configuration.setHost("127.0.0.5");
    configuration.setPort(8099);
    configuration.setCapturePath(folder_ / "configured");

    AmbrelSession session;
    session.setSentinel(settings());
    session.setDevices({device("tap-1", 60, 10, 0, true)});
    session.setCaptureFile("/tmp/upload.pcap");
    // Built without a context, the commands take program, address and capture folder from
    // Configuration, so both have to be built before the values are restored.
    const std::string capture = session.buildCaptureCommand();
    const std::string analysis = session.buildAnalysisCommand();
    configuration.setHost(host);
    configuration.setPort(port);
    configuration.setCapturePath(capturePath);

    const std::string program = quoteArgument(configuration.getSentinelProgram()) + " /c ";
    for (const std::string& command : {capture, analysis}) {
        EXPECT_EQ(command.rfind(program, 0), 0u) << command;
        EXPECT_NE(command.find(" --http-nerivo-index 127.0.0.5:8099 "), std::string::npos) << command;
    }
    // The analysis command is left out: it names no device and so no folder.
    EXPECT_NE(capture.find(";" + (folder_ / "configured") + "/tap-1_" + todayUtc() + ";"), std::string::npos)
        << capture;
}

// Two separate reasons for an empty command: a session with a selection but no settings, and one
// with settings but no selection.
TEST_F(AnalyzerCommandsTest, NoCommandWithoutSettingsOrSomethingToRead) {
    AmbrelSession session;
    session.setInterfaces({interface("eth0")});
    session.setCaptureFile("/tmp/file.pcap");
    EXPECT_EQ(session.buildCaptureCommand(context()), "");
    EXPECT_EQ(session.buildAnalysisCommand(context()), "");

    AmbrelSession nothingSelected;
    nothingSelected.setSentinel(settings());
    EXPECT_EQ(nothingSelected.buildCaptureCommand(context()), "");
    EXPECT_EQ(nothingSelected.buildAnalysisCommand(context()), "");
}

TEST_F(AnalyzerCommandsTest, ARefusedCharacterEmptiesTheCommandAndNothingStarts) {
    struct Refusal {
        const char* title;
        // Lambdas without captures convert to this pointer. It gets both objects because the bad
        // character may go into the session or into the settings.
        void (*spoil)(AmbrelSession&, Sentinel&);
        bool analysis;
    };
    const std::vector<Refusal> refusals = {
        {"quote in an interface", [](AmbrelSession& s, Sentinel&) { s.setInterfaces({interface("eth\"0")}); }, false},
        {"line feed in an interface", [](AmbrelSession& s, Sentinel&) { s.setInterfaces({interface("eth\n0")}); },
         false},
        {"carriage return in an interface",
         [](AmbrelSession& s, Sentinel&) { s.setInterfaces({interface("eth0\r")}); }, false},
        {"quote in a friendly name",
         [](AmbrelSession& s, Sentinel&) { s.setDevices({device("tap\"", 1, 1, 0, true)}); }, false},
        {"';' in a friendly name", [](AmbrelSession& s, Sentinel&) { s.setDevices({device("a;b", 1, 1, 0, true)}); },
         false},
        {"line feed in a friendly name",
         [](AmbrelSession& s, Sentinel&) { s.setDevices({device("a\nb", 1, 1, 0, true)}); }, false},
        {"';' in es_host", [](AmbrelSession&, Sentinel& a) { a.es_host = "host;x"; }, false},
        {"quote in es_port", [](AmbrelSession&, Sentinel& a) { a.es_port = "92\"00"; }, false},
        {"';' in es_index", [](AmbrelSession&, Sentinel& a) { a.es_index = "a;b"; }, true},
        {"carriage return in es_type", [](AmbrelSession&, Sentinel& a) { a.es_type = "t\r"; }, true},
        {"quote in the capture file", [](AmbrelSession& s, Sentinel&) { s.setCaptureFile("/tmp/a\".pcap"); }, true},
        {"line feed in the capture file", [](AmbrelSession& s, Sentinel&) { s.setCaptureFile("/tmp/a\n.pcap"); },
         true},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.title);
        auto analyser = settings();
        AmbrelSession session;
        session.setSentinel(analyser);
        // Both commands have something valid to read before spoil runs, so an empty result comes
        // from the spoiled value and not from a missing selection.
        session.setInterfaces({interface("eth0")});
        session.setCaptureFile("/tmp/capture.pcap");
        // The session shares this Sentinel, so a change made after setSentinel still reaches the
        // build.
        refusal.spoil(session, *analyser);
        analyser->command =
            refusal.analysis ? session.buildAnalysisCommand(context()) : session.buildCaptureCommand(context());
        EXPECT_EQ(analyser->command, "");
        EXPECT_EQ(analyser->start(), Sentinel::InvalidCommand);
    }
    EXPECT_FALSE(Sentinel::isRunning());
    EXPECT_FALSE(fileExists(recordFile()));
}

// A semicolon is refused where it separates fields, as in the -P and "--dump-flows" tokens; an
// interface name or a file path is a token of its own.
TEST_F(AnalyzerCommandsTest, ASemicolonIsAcceptedWhereTheTokenIsNotSplitBySemicolons) {
    AmbrelSession session;
    session.setSentinel(settings());
    session.setInterfaces({interface("lan;2")});
    session.setCaptureFile("/tmp/a;b.pcap");
    EXPECT_NE(session.buildCaptureCommand(context()), "");
    EXPECT_NE(session.buildAnalysisCommand(context()), "");
}

TEST_F(AnalyzerCommandsTest, ACaptureCommandTooLongToLaunchWholeIsNeverLaunched) {
    // Forty interfaces make about 2,500 characters. Cut to what a launch
    // takes, the command would lose its last interfaces and every option
    // after them.
    std::vector<NetworkInterface> many;
    // Each name has 10 characters, one or two digits and 50 more, so 61 or 62; the forty names
    // alone come to 2,470, above the 1,999 that a launch takes.
    for (int i = 0; i < 40; ++i) {
        many.push_back(interface("interface-" + std::to_string(i) + std::string(50, 'n')));
    }
    AmbrelSession session;
    session.setSentinel(settings());
    session.setInterfaces(many);
    Sentinel sentinel;
    sentinel.command = session.buildCaptureCommand(context());
    ASSERT_GT(sentinel.command.size(), Sentinel::kMaxLaunchedCommand + 400);

    // A command that is too long gives Error, while an empty one gives InvalidCommand.
    EXPECT_EQ(sentinel.start(), Sentinel::Error);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(log_.count("ERROR: Refused to run Sentinel: its command has " + std::to_string(sentinel.command.size()) +
                         " characters, more than 1999: " + sentinel.command + "\n"),
              1u);
    EXPECT_FALSE(log_.contains("Executing Sentinel Command"));
}

}  // namespace
}  // namespace corvane::testing
