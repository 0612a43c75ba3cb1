// A capture through the built program over loopback, with its own emulator,
// the sentinel stand-in, an Elasticsearch stand-in and its own folders, at
// the program's own waits.

#include "capture_tools.h"
#include "corvane_process.h"
#include "emulator_process.h"
#include "eventually.h"
#include "host/networkinterface.h"
#include "http/capture_request_json.h"
#include "http/capture_roots_fixture.h"
#include "http/multipart_upload.h"
#include "http_client.h"
#include "peers/elastic_standin.h"
#include "peers/standin_record.h"
#include "session/commandresultjson.h"
#include "session/stop_until_idle.h"
#include "today_utc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace corvane::testing {
namespace {

using nerivo::testing::EmulatorProcess;
using nerivo::testing::HttpAnswer;
using nlohmann::json;
using namespace std::chrono_literals;

// The value after an option in an argument vector; "" when absent.
std::string valueOf(const std::vector<std::string>& argv, const std::string& option, size_t nth = 0) {
    // Stops one short of the end, so an option in last place has no value and does not read past
    // the vector.
    for (size_t i = 0; i + 1 < argv.size(); ++i) {
        // The count goes down only on a match, since && skips the decrement otherwise. With nth 1,
        // the first "-P" compares 1 with 0 and leaves 0, and the second one matches.
        if (argv[i] == option && nth-- == 0) {
            return argv[i + 1];
        }
    }
    return "";
}

class CorvaneCaptureTest : public ::testing::Test {
protected:
    // The environment is set before the process is created, because a child process gets its copy
    // at its start; a later change would not reach the server or the analyser it runs.
    void SetUp() override {
        ::setenv("SENTINEL_STANDIN_RECORD", (folders_.path("record")).c_str(), 1);
        ::unsetenv("SENTINEL_STANDIN_MODE");
        port_ = std::to_string(freePort());
        server_ = std::make_unique<CorvaneProcess>(
            folders_, std::vector<std::string>{"--mode", "daemon", "--port", port_, "--capture-path", capturePath(),
                                               "--analyze-capture-path", analyzedPath()});
        // The port answers once the server has logged this line; requests sent earlier could be
        // refused.
        ASSERT_TRUE(server_->waitForLog("Server running")) << server_->output();
    }
    void TearDown() override {
        server_->signal(SIGTERM);
        server_->waitExit();
        server_.reset();
    }

    std::string capturePath() const { return folders_.path("captures"); }
    std::string analyzedPath() const { return folders_.path("analyzed_captures"); }
    HttpAnswer get(const std::string& path) const {
        return nerivo::testing::httpGet("http://127.0.0.1:" + port_ + path);
    }
    HttpAnswer post(const std::string& path, const json& body) const {
        return nerivo::testing::httpPost("http://127.0.0.1:" + port_ + path, body.dump());
    }
    HttpAnswer upload(const std::string& fileName, const std::string& content) const {
        const std::string base = elastic_.base();
        const json settings = {{"analyzer", analyzerJson(base.substr(base.rfind(':') + 1), false)}};
        return postMultipart("http://127.0.0.1:" + port_ + "/analyzeCapture",
                             {{"json", settings.dump(), std::nullopt, ""}, {"file", content, fileName, ""}});
    }
    // Reads the record anew on each call, so it can be polled; a run taken from an earlier result
    // does not change.
    std::vector<StandinRun> runs() const { return readStandinRuns(folders_.path("record")); }
    // The session's state is recognised by the message text of the answer, so a change of that
    // text in the server must be made here too.
    bool sessionRunning() const {
        return json::parse(get("/getLastSession").body)["general_message"] == "There is a session running";
    }

    // Builds the entries from the ids alone, without asking the server, so the ids must be those
    // of devices the emulator has.
    json captureRequest(const std::vector<uint32_t>& ids) const {
        const std::string base = elastic_.base();
        json request = {{"analyzer", analyzerJson(base.substr(base.rfind(':') + 1), false)}};
        for (uint32_t id : ids) {
            // The emulator's device 2 has type 12, the others type 5.
            StatsThreadInfo device;
            device.type = id == 2 ? 12 : 5;
            // The id is the last byte of the address, so id 3 gives 00:1b:4e:00:00:03. The cast is
            // needed because braces do not allow a narrowing conversion.
            const uint8_t mac[6] = {0x00, 0x1b, 0x4e, 0x00, 0x00, static_cast<uint8_t>(id)};
            std::copy(mac, mac + 6, device.mac);
            // The first push_back turns the missing member into an array. With no ids the request
            // has no "nerivos" member at all.
            request["nerivos"].push_back(captureDeviceJson(device, "tap-" + std::to_string(id), "traffic"));
        }
        return request;
    }

    // Members are destroyed in reverse order, so the peers and folders declared before server_
    // outlive the process that uses them.
    EmulatorProcess emulator_;
    ElasticStandin elastic_;
    CorvaneFolders folders_;
    std::string port_;
    std::unique_ptr<CorvaneProcess> server_;
};

TEST_F(CorvaneCaptureTest, TwoDevicesAndAHostInterfaceCaptureIntoTheirDatedFolders) {
    json request = captureRequest({1, 2});
    // The host's first capture interface, where it has one.
    const std::vector<NetworkInterface> interfaces = listCaptureInterfaces(DeviceMacList{});
    if (!interfaces.empty()) {
        // The outer braces make an array with one object of three members. A machine without a
        // capture interface sends no "interfaces", and the checks below follow that.
        request["interfaces"] = {{{"id", interfaces[0].id}, {"name", interfaces[0].name}, {"mac", interfaces[0].mac}}};
    }
    const HttpAnswer started = post("/startCapture", request);
    ASSERT_EQ(started.status, 200) << started.body << server_->log();
    const json document = json::parse(started.body);
    EXPECT_EQ(document["general_message"], "Correctly started capture");
    EXPECT_EQ(document["nerivos"].size(), 2u);
    EXPECT_EQ(document["interfaces"].size(), interfaces.empty() ? 0u : 1u);

    // The start answers once the analyser runs, not once it has written.
    ASSERT_TRUE(nerivo::testing::eventually([&] { return !runs().empty() && runs()[0].has("ready"); }, 30s));
    ASSERT_EQ(runs().size(), 1u);
    const std::vector<std::string> argv = runs()[0].argv;
    EXPECT_EQ(argv.at(1), "/c");
    // Name, folder and the entry's capture_time, max_nr_files and keep_files, joined by
    // semicolons. For device 1 the folder ends in "tap-1_" and the UTC date, and true is written
    // as 1.
    EXPECT_EQ(valueOf(argv, "-P"), "tap-1;" + capturePath() + "/tap-1_" + todayUtc() + ";60;10;1");
    EXPECT_EQ(valueOf(argv, "-P", 1), "tap-2;" + capturePath() + "/tap-2_" + todayUtc() + ";60;10;1");
    // The request's es_type comes before its es_index here, then the bulk address; the closing
    // semicolon is part of the value.
    EXPECT_EQ(valueOf(argv, "--dump-flows"), "es;nerivo;ambrel;" + elastic_.base() + "/_bulk;");
    // The request was built with dns false, and this is the mode expected for it.
    EXPECT_EQ(valueOf(argv, "--dns-mode"), "3");
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--arp-es"), argv.end());
    const std::string index = valueOf(argv, "--http-nerivo-index");
    // The analyser must be pointed back at this server, so the address is checked by its port, the
    // text after the last colon.
    EXPECT_EQ(index.substr(index.rfind(':') + 1), port_);
    if (!interfaces.empty()) {
        EXPECT_EQ(valueOf(argv, "--interface"), interfaces[0].name);
    }
    // One request with this code per selected device. The refusal tests below expect none.
    EXPECT_EQ(emulator_.requests(0xCB202800).size(), 2u);

    const HttpAnswer capturing = get("/getDevices");
    const json whileCapturing = json::parse(capturing.body);
    for (const json& device : whileCapturing["devices"]) {
        EXPECT_EQ(device["capturing"], "1");
    }

    // Takes the stop request and the question whether a session still runs as two callables, so
    // that both can be repeated.
    const HttpAnswer stopped = stopWhileActive([&] { return get("/stopCaptureAll"); }, [&] { return sessionRunning(); });
    ASSERT_EQ(stopped.status, 200) << stopped.body;
    EXPECT_EQ(json::parse(stopped.body)["general_message"], "Correctly stopped capture");
    EXPECT_EQ(runs()[0].input, "STOP\r\n");
    EXPECT_TRUE(runs()[0].has("eof"));
    // Asked for again after the stop, as the earlier answer describes the running capture.
    const json afterStop = json::parse(get("/getDevices").body);
    for (const json& device : afterStop["devices"]) {
        EXPECT_EQ(device["capturing"], "0");
    }
    const json last = json::parse(get("/getLastSession").body)["command_result"]["sessions"][0];
    EXPECT_FALSE(last["running"].get<bool>());
    EXPECT_GT(last["start_ts"].get<uint64_t>(), 0u);
    // Both times may be equal for a very short capture, but the start must have been set.
    EXPECT_GE(last["end_ts"].get<uint64_t>(), last["start_ts"].get<uint64_t>());

    for (const std::string name : {"tap-1", "tap-2"}) {
        // The request's file_name "traffic" becomes traffic.pcapng in the dated folder of its
        // device.
        const std::string file = capturePath() + "/" + name + "_" + todayUtc() + "/traffic.pcapng";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // An exit status of 0 shows that capinfos could read the file as a capture, which its mere
        // existence would not.
        const nerivo::testing::ToolResult read = nerivo::testing::runTool({"capinfos", "-c", file});
        EXPECT_EQ(read.exitStatus, 0) << file << read.err;
    }
}

// Six devices are allowed; the start and stop take the analyser's own
// waits (printed for the record, not checked).
TEST_F(CorvaneCaptureTest, SixDevicesCaptureTogether) {
    // Model 0x4D is the emulator's type 5, like device 1.
    for (uint32_t id = 3; id <= 6; ++id) {
        // Ids 3 to 6 join the emulator's devices 1 and 2, which makes the six that one request may
        // select.
        emulator_.control({{"cmd", "add"}, {"id", id}, {"model", "0x4D"}});
    }
    // The server finds added devices with some delay; a start before that would be refused for a
    // device not connected.
    ASSERT_TRUE(nerivo::testing::eventually(
        [&] { return json::parse(get("/getDevices").body)["devices"].size() == 6; }, 20s));
    json request = captureRequest({1, 3, 4, 5, 6});
    // captureRequest({2}) builds a whole request, of which just the device entry is taken. Device
    // 2, the one of type 12, thus comes last.
    request["nerivos"].push_back(captureRequest({2})["nerivos"][0]);

    // The steady clock is used because a change of the system time does not affect it.
    const auto startedAt = std::chrono::steady_clock::now();
    const HttpAnswer started = post("/startCapture", request);
    const auto startTook = std::chrono::steady_clock::now() - startedAt;
    ASSERT_EQ(started.status, 200) << started.body;
    EXPECT_EQ(emulator_.requests(0xCB202800).size(), 6u);

    const auto stoppedAt = std::chrono::steady_clock::now();
    const HttpAnswer stopped = get("/stopCaptureAll");
    const auto stopTook = std::chrono::steady_clock::now() - stoppedAt;
    EXPECT_EQ(stopped.status, 200) << stopped.body;
    std::printf("six devices: start %lld ms, stop %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(startTook).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()));
}

// The capture folder replaced while the server runs: the start either
// takes the new folder, so that what the devices write there is indexed and
// downloaded, or refuses to capture at all.
class ReplacedCaptureFolderTest : public CorvaneCaptureTest {
protected:
    // What may not stand in for a held folder, and the reason the log gives.
    struct Refused {
        const char* name;
        std::function<bool()> replace;  // false: not possible for this user
        // The end of the expected log line, so a row also shows that the folder was refused for
        // the right reason.
        std::string reason;
    };
    // Gives a new folder under the same path. A server that still holds the old one open would go
    // on using a folder no path leads to.
    static void removeAndMakeAgain(const std::string& folder) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
    }
    // Differs from the user running the test: root, user 0, gives 4242. The number needs no
    // account, as chown takes plain ids.
    static uid_t otherUser() { return ::geteuid() + 4242; }
    static std::string otherUsersFolderRefusal() {
        return "it belongs to user " + std::to_string(otherUser()) + ", not to user " + std::to_string(::geteuid());
    }
    // Fails for an ordinary user, whose rows are then skipped by the callers.
    static bool giveToOtherUser(const std::string& folder) {
        return ::chown(folder.c_str(), otherUser(), ::getegid()) == 0;
    }
    static std::vector<Refused> refusedReplacements(const std::string& folder, const std::string& elsewhere) {
        // The lambdas copy both paths: they run after this function has returned, when the
        // temporary string a caller passed for the folder is gone.
        return {
            {"a link to another folder",
             [=] {
                 // The path must be free first, as a link cannot be created over an existing
                 // folder.
                 std::filesystem::remove_all(folder);
                 std::filesystem::create_directory_symlink(elsewhere, folder);
                 return true;
             },
             "it is now a symbolic link"},
            {"a folder of another owner",
             [=] {
                 // After the row above the path is a link. remove_all takes away the link itself
                 // and leaves the folder it points to alone.
                 removeAndMakeAgain(folder);
                 return giveToOtherUser(folder);
             },
             otherUsersFolderRefusal()},
        };
    }
    static size_t occurrences(const std::string& text, const std::string& part) {
        size_t count = 0;
        // The search goes on one character after the last hit, so overlapping hits count too: "aa"
        // is found twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
    static std::string packetCount(const std::string& file) {
        const nerivo::testing::ToolResult read = nerivo::testing::runTool({"capinfos", "-c", "-M", file});
        EXPECT_EQ(read.exitStatus, 0) << file << read.err;
        // Cuts off what comes before the count, such as the file name, so that the results for two
        // different files can be compared.
        return read.out.substr(read.out.find("Number of packets:"));
    }

    // Captures on device 1 after replace() changed the folder; the capture
    // must be indexed and downloaded from where the device wrote it.
    void captureIntoReplacedFolder(const std::function<void()>& replace) {
        // The server is already running and has opened the folder, so this changes the path under
        // a held folder.
        replace();
        const HttpAnswer started = post("/startCapture", captureRequest({1}));
        ASSERT_EQ(started.status, 200) << started.body << server_->log();
        EXPECT_EQ(json::parse(started.body)["general_message"], "Correctly started capture");
        // The log grows through the whole test, so a count of one also shows that the warning is
        // not repeated. A refusal logged earlier has other words and does not count.
        EXPECT_EQ(occurrences(server_->log(), "WARNING: [Prepare Capture] The capture folder '" + capturePath() +
                                                  "' was replaced since it was opened; capturing into the new folder"),
                  1u);
        const HttpAnswer stopped =
            stopWhileActive([&] { return get("/stopCaptureAll"); }, [&] { return sessionRunning(); });
        ASSERT_EQ(stopped.status, 200) << stopped.body;

        // Looked up by path, so the file is found only if the capture went into the new folder.
        const std::string file = capturePath() + "/tap-1_" + todayUtc() + "/traffic.pcapng";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // The range is in seconds and wide enough to contain the present: 1000000000 lies in 2001
        // and 4000000000 in 2096.
        const HttpAnswer indexed = get("/addFile" + queryOf({{"file_path", file},
                                                             {"start_ts", "1000000000"},
                                                             {"end_ts", "4000000000"},
                                                             {"n_packets", "1"},
                                                             {"source", "tap-1"},
                                                             {"es_index", "ambrel"}}));
        EXPECT_EQ(indexed.status, 200) << indexed.body;
        // The same range as in the index entry, but in milliseconds: 1000000000 s is 1000000000000
        // ms.
        const HttpAnswer downloaded = get("/getCapture?from=1000000000000&to=4000000000000");
        ASSERT_EQ(downloaded.status, 200) << downloaded.body;
        const std::string saved = folders_.path("download.pcapng");
        writeWholeFile(saved, downloaded.body);
        // Compares the number of packets and not the bytes, so the download need not be an exact
        // copy of the file.
        EXPECT_EQ(packetCount(saved), packetCount(file));
    }
};

TEST_F(ReplacedCaptureFolderTest, FolderRemovedAndMadeAgainIsTaken) {
    captureIntoReplacedFolder([&] { removeAndMakeAgain(capturePath()); });
}

TEST_F(ReplacedCaptureFolderTest, FolderRenamedAwayIsMadeAgainAndTaken) {
    // The path is missing when the start arrives, while the folder held by the server lives on
    // under its new name. The server has to make the folder itself.
    captureIntoReplacedFolder([&] { std::filesystem::rename(capturePath(), capturePath() + ".old"); });
}

TEST_F(ReplacedCaptureFolderTest, ALinkOrAFolderOfAnotherOwnerIsRefused) {
    const std::string elsewhere = folders_.path("elsewhere");
    std::filesystem::create_directory(elsewhere);
    for (const Refused& given : refusedReplacements(capturePath(), elsewhere)) {
        SCOPED_TRACE(given.name);
        // Reached when chown is not permitted. The folder has been made again by then, but nothing
        // is started on it.
        if (!given.replace()) {
            continue;
        }
        const HttpAnswer started = post("/startCapture", captureRequest({1}));
        EXPECT_EQ(started.status, 500) << started.body;
        EXPECT_NE(server_->log().find("ERROR: [Prepare Capture] The capture folder '" + capturePath() +
                                      "' was replaced since it was opened and the new one is not taken: " +
                                      given.reason + " - Unable to continue"),
                  std::string::npos)
            << server_->log();
        // Nothing started and nothing made through the link.
        EXPECT_TRUE(emulator_.requests(0xCB202800).empty());
        EXPECT_TRUE(runs().empty());
        // A dated device folder made through the link would appear here.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_FALSE(sessionRunning());
    }
}

// The held folder given to another user after the server opened it: a
// replacement must still belong to the user it belonged to then.
TEST_F(ReplacedCaptureFolderTest, TheOwnerAtOpeningDecidesNotTheOwnerSince) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user takes root";
    }
    // The held folder goes to the other user, is removed, and its replacement goes to that user
    // too. Comparing with the held folder's present owner would find 4242 on both sides and
    // accept; the refusal shows that the owner at opening, user 0, counts.
    ASSERT_TRUE(giveToOtherUser(capturePath()));
    removeAndMakeAgain(capturePath());
    ASSERT_TRUE(giveToOtherUser(capturePath()));
    const HttpAnswer started = post("/startCapture", captureRequest({1}));
    EXPECT_EQ(started.status, 500) << started.body;
    EXPECT_NE(server_->log().find("ERROR: [Prepare Capture] The capture folder '" + capturePath() +
                                  "' was replaced since it was opened and the new one is not taken: " +
                                  otherUsersFolderRefusal() + " - Unable to continue"),
              std::string::npos)
        << server_->log();
    EXPECT_TRUE(emulator_.requests(0xCB202800).empty());

    // A folder of the first owner is accepted afterwards, so the refusal does not block later
    // starts.
    captureIntoReplacedFolder([&] { removeAndMakeAgain(capturePath()); });
}

// The analysed-captures folder replaced while the server runs: an upload is
// either stored where the analyser is then told to read it, or refused; a
// file written into a folder no longer there would be lost.
class ReplacedAnalyzedFolderTest : public ReplacedCaptureFolderTest {
protected:
    std::string takenLine() const {
        return "WARNING: [Upload] The analysed-captures folder '" + analyzedPath() +
               "' was replaced since it was opened; storing uploads in the new folder";
    }

    void uploadIntoReplacedFolder(const std::function<void()>& replace) {
        replace();
        const std::string content = "capture bytes";
        const HttpAnswer answer = upload("replaced.pcapng", content);
        ASSERT_EQ(answer.status, 200) << answer.body << server_->log();
        EXPECT_EQ(json::parse(answer.body)["general_message"], "Correctly started analysis");
        const std::string stored = analyzedPath() + "/replaced.pcapng";
        EXPECT_EQ(readWholeFile(stored), content);
        // One warning per replacement: the log must not claim the change again for the same
        // folder.
        EXPECT_EQ(occurrences(server_->log(), takenLine()), 1u) << server_->log();
        // The analyser read the whole file where it was stored.
        ASSERT_TRUE(nerivo::testing::eventually([&] { return !runs().empty() && runs()[0].end == "done"; }, 30s))
            << readWholeFile(folders_.path("record"));
        const std::vector<std::string> argv = runs()[0].argv;
        // For an upload the stored file's path takes the place of a host interface's name in the
        // same option.
        EXPECT_EQ(valueOf(argv, "--interface"), stored);
        EXPECT_NE(readWholeFile(folders_.path("record")).find(" analysed " + std::to_string(content.size()) + "\n"),
                  std::string::npos);
    }
};

TEST_F(ReplacedAnalyzedFolderTest, FolderRemovedAndMadeAgainIsTaken) {
    uploadIntoReplacedFolder([&] { removeAndMakeAgain(analyzedPath()); });
}

// The upload's check of the free space makes the folder again by its path.
TEST_F(ReplacedAnalyzedFolderTest, FolderRenamedAwayIsMadeAgainAndTaken) {
    uploadIntoReplacedFolder([&] { std::filesystem::rename(analyzedPath(), analyzedPath() + ".old"); });
    // The renamed folder is the one held since the start; an upload stored through the old handle
    // would land in it.
    EXPECT_TRUE(std::filesystem::is_empty(analyzedPath() + ".old"));
}

TEST_F(ReplacedAnalyzedFolderTest, ALinkOrAFolderOfAnotherOwnerIsRefused) {
    const std::string elsewhere = folders_.path("elsewhere");
    std::filesystem::create_directory(elsewhere);
    // The folder as held since the start, renamed away, must not receive
    // the upload either.
    const std::string held = analyzedPath() + ".held";
    std::filesystem::rename(analyzedPath(), held);
    // The path does not exist at the first row, as it was just renamed. remove_all accepts that
    // and removes nothing.
    for (const Refused& given : refusedReplacements(analyzedPath(), elsewhere)) {
        SCOPED_TRACE(given.name);
        if (!given.replace()) {
            continue;
        }
        const HttpAnswer answer = upload("refused.pcapng", "capture bytes");
        EXPECT_EQ(answer.status, 500) << answer.body;
        // The body is built with the server's own function, so the test fixes its arguments,
        // message, route and code, and not the layout.
        EXPECT_EQ(answer.body, analyzerResultToJson("Error for upload destination path", "/analyzeCapture", true, 6));
        EXPECT_NE(server_->log().find("ERROR: [Upload] The analysed-captures folder '" + analyzedPath() +
                                      "' was replaced since it was opened and the new one is not taken: " +
                                      given.reason + " - Unable to continue"),
                  std::string::npos)
            << server_->log();
        // The bytes must be in neither place: not behind the link and not in the folder held
        // before. No analyser may have been started on them.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_TRUE(std::filesystem::is_empty(held));
        EXPECT_TRUE(runs().empty());
    }
}

TEST_F(ReplacedAnalyzedFolderTest, TheOwnerAtOpeningDecidesNotTheOwnerSince) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user takes root";
    }
    ASSERT_TRUE(giveToOtherUser(analyzedPath()));
    const std::string held = analyzedPath() + ".held";
    // Renamed rather than removed, so that the held folder can still be looked into after the
    // refusal.
    std::filesystem::rename(analyzedPath(), held);
    std::filesystem::create_directory(analyzedPath());
    // The held folder and its replacement now have the same owner, and the refusal must still
    // come, because the held one belonged to another user when it was opened.
    ASSERT_TRUE(giveToOtherUser(analyzedPath()));
    const HttpAnswer refused = upload("refused.pcapng", "capture bytes");
    EXPECT_EQ(refused.status, 500) << refused.body;
    EXPECT_NE(server_->log().find("ERROR: [Upload] The analysed-captures folder '" + analyzedPath() +
                                  "' was replaced since it was opened and the new one is not taken: " +
                                  otherUsersFolderRefusal() + " - Unable to continue"),
              std::string::npos)
        << server_->log();
    EXPECT_TRUE(std::filesystem::is_empty(analyzedPath()));
    EXPECT_TRUE(std::filesystem::is_empty(held));

    // The refused upload started no analyser, so the first recorded run is the one of this upload.
    uploadIntoReplacedFolder([&] { removeAndMakeAgain(analyzedPath()); });
}

// Uploads on after a refusal: the held folder stays until one that may be
// taken stands at the path.
TEST_F(ReplacedAnalyzedFolderTest, AFolderMadeAgainAfterARefusalIsTaken) {
    const std::string elsewhere = folders_.path("elsewhere");
    std::filesystem::create_directory(elsewhere);
    std::filesystem::remove_all(analyzedPath());
    std::filesystem::create_directory_symlink(elsewhere, analyzedPath());
    // The link is refused and the server keeps the folder it held, although that one has been
    // removed from the path.
    EXPECT_EQ(upload("first.pcapng", "first").status, 500);
    // Replaces the link by a real folder of the right owner. The next upload must look at the path
    // again instead of repeating the earlier refusal.
    uploadIntoReplacedFolder([&] { removeAndMakeAgain(analyzedPath()); });
}

}  // namespace
}  // namespace corvane::testing
