// Analyses and captures driven over loopback as the dashboard drives them, on
// the emulator with the sentinel and Elasticsearch stand-ins: an analysis
// ends its session by itself and is launched once however short it is, a
// capture session outlives its analyser until its stop, status queries
// answer while a start is blocked, and a command line that would be cut is
// never run.

#include "eventually.h"
#include "http/capture_request_json.h"
#include "http/capture_upload.h"
#include "http/multipart_upload.h"
#include "http/server_on_loopback.h"
#include "peers/checked_when_ended.h"
#include "session/capture_session_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

using nerivo::testing::eventually;
using nerivo::testing::HttpAnswer;
using nlohmann::json;

class AnalysisSessionTest : public RoutesTest<CaptureSessionTest> {
protected:
    void SetUp() override {
        RoutesTest<CaptureSessionTest>::SetUp();
        analyzedFolder_ = server_->folder() + "/analyzed";
        Configuration::instance().setAnalyzedCapturePath(analyzedFolder_);
        ASSERT_TRUE(createDirectories(analyzedFolder_));
        setUploadSpaceProbe([](const std::string&) { return int64_t{100} << 30; });
    }
    void TearDown() override {
        Sentinel::stop();
        EXPECT_TRUE(eventually([] { return uploadingClients() == 0; }, 30s));
        setUploadSpaceProbe(nullptr);
        RoutesTest<CaptureSessionTest>::TearDown();
    }

    json analyzer(const std::string& esIndex = "ambrel") const {
        json settings = analyzerJson(this->settings()->es_port);
        settings["es_index"] = esIndex;
        return settings;
    }
    HttpAnswer upload(const std::string& fileName, const std::string& esIndex = "ambrel") const {
        return postMultipart(server_->url("/analyzeCapture"),
                             {{"json", json{{"analyzer", analyzer(esIndex)}}.dump(), std::nullopt, ""},
                              {"file", "a few packets", fileName, ""}});
    }
    // A capture of device 1.
    HttpAnswer startCapture() {
        return server_->post("/startCapture",
                             json{{"nerivos", {captureDeviceJson(device(1), "tap")}}, {"analyzer", analyzer()}}.dump());
    }
    std::string lastSessionMessage() const {
        return json::parse(server_->get("/getLastSession").body)["general_message"];
    }
    bool sessionRunning() const { return lastSessionMessage() == "There is a session running"; }
    // The stand-in's runs that analysed an upload.
    size_t analyses() const {
        const std::vector<StandinRun> all = runs();
        return std::count_if(all.begin(), all.end(), [](const StandinRun& run) {
            return std::find(run.argv.begin(), run.argv.end(), "--shutdown-when-done") != run.argv.end();
        });
    }
    static std::string messageOf(const HttpAnswer& answer) { return json::parse(answer.body)["general_message"]; }
    // Stops the capture until the session is idle; the last stop's reply.
    HttpAnswer stopCaptureUntilIdle() const {
        return stopUntilIdle(session(), [this] { return server_->get("/stopCaptureAll"); });
    }

    std::string analyzedFolder_;
};

class LingeringAnalysisTest : public AnalysisSessionTest {
protected:
    const char* standinMode() const override { return "linger"; }
};

// The analyser dies at every launch: a start goes through all its attempts.
class AnalyzerNeverComesUpTest : public AnalysisSessionTest {
protected:
    const char* standinMode() const override { return "crash"; }
};

TEST_F(AnalysisSessionTest, ShortAnalysesRunOnceEachAndEndTheirSession) {
    for (int upload = 0; upload < 10; ++upload) {
        SCOPED_TRACE(upload);
        const uint64_t before = AmbrelSession::currentSeconds();
        const HttpAnswer answer = this->upload("short-" + std::to_string(upload) + ".pcap");
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(messageOf(answer), "Correctly started analysis");
        // The answer comes once the program runs, not once it has written.
        ASSERT_TRUE(eventually([&] { return analyses() >= static_cast<size_t>(upload + 1); }, 30s));
        EXPECT_EQ(analyses(), static_cast<size_t>(upload + 1));
        ASSERT_TRUE(eventually([&] { return runs().back().end == "done"; }, 30s));
        ASSERT_TRUE(eventually([&] { return !sessionRunning(); }, 30s));
        EXPECT_GE(session().startTs(), before);
        EXPECT_GE(session().endTs(), session().startTs());

        // The session is free: a capture starts and stops as usual.
        const HttpAnswer capture = startCapture();
        ASSERT_EQ(capture.status, 200) << capture.body;
        EXPECT_TRUE(sessionRunning());
        const HttpAnswer stopped = stopCaptureUntilIdle();
        ASSERT_EQ(stopped.status, 200) << stopped.body;
    }
    EXPECT_EQ(analyses(), 10u);
    EXPECT_EQ(log_.count("Sentinel failed to start, retrying..."), 0u);
}

TEST_F(LingeringAnalysisTest, StopEndsALingeringAnalysisAndFreesTheSession) {
    ASSERT_EQ(upload("long.pcap").status, 200);
    ASSERT_TRUE(eventually([&] { return !runs().empty() && runs()[0].has("analysed"); }, 30s));
    EXPECT_TRUE(sessionRunning());

    // Nothing is selected, so the stop only ends the analyser and answers
    // so, with the stop's own code.
    const HttpAnswer stopped = server_->get("/stopCaptureAll");
    EXPECT_EQ(stopped.status, 500) << stopped.body;
    const json document = json::parse(stopped.body);
    EXPECT_EQ(document["command"], "stop");
    EXPECT_EQ(document["analyzer"]["message"], Sentinel::resultText(Sentinel::Success));
    EXPECT_FALSE(Sentinel::isRunning());
    EXPECT_EQ(runs()[0].input, "STOP\r\n");

    // Its analyser gone, the session is idle: no second stop is needed.
    EXPECT_FALSE(sessionRunning());
    const HttpAnswer capture = startCapture();
    EXPECT_EQ(capture.status, 200) << capture.body;
    EXPECT_EQ(stopCaptureUntilIdle().status, 200);
}

TEST_F(LingeringAnalysisTest, ACaptureSessionOutlivesItsAnalyserUntilItsStop) {
    ASSERT_EQ(upload("long.pcap").status, 200);
    const HttpAnswer whileAnalysing = startCapture();
    EXPECT_EQ(whileAnalysing.status, 503) << whileAnalysing.body;
    EXPECT_EQ(json::parse(whileAnalysing.body)["analyzer"]["message"], "It is already running");
    EXPECT_TRUE(emulator().requests(kDiskDumpStart).empty());
    // The analysis ends.
    ASSERT_EQ(Sentinel::stop(), Sentinel::Success);

    ASSERT_EQ(startCapture().status, 200);
    ASSERT_TRUE(eventually([&] { return runs().size() == 2; }, 30s));
    const StandinRun capture = runs().back();
    ASSERT_EQ(::kill(capture.pid, SIGTERM), 0);
    ASSERT_TRUE(eventually([] { return !Sentinel::isRunning(); }, 30s));
    EXPECT_TRUE(sessionRunning());
    EXPECT_TRUE(capturing(1));
    const HttpAnswer secondCapture = startCapture();
    EXPECT_EQ(secondCapture.status, 503) << secondCapture.body;
    EXPECT_EQ(messageOf(secondCapture), "Cannot start capture, it is still running");
    const HttpAnswer analysis = upload("during-capture.pcap");
    EXPECT_EQ(analysis.status, 503) << analysis.body;
    EXPECT_EQ(messageOf(analysis), "Unable to start capture analysis, another capture is running");

    const HttpAnswer stopped = stopCaptureUntilIdle();
    EXPECT_EQ(stopped.status, 200) << stopped.body;
    EXPECT_FALSE(sessionRunning());
    EXPECT_FALSE(capturing(1));
}

TEST_F(AnalyzerNeverComesUpTest, StatusQueriesAnswerWhileAStartIsBlocked) {
    // The start's first attempt is checked once its program has died and
    // the queries below have been answered (or after a minute, should they
    // wait for the start): the start is blocked until then.
    std::promise<void> queried;
    const std::shared_future<void> released = queried.get_future().share();
    Sentinel::Waits waits = checkedWhenEnded();
    waits.afterLaunchUntil = [released](pid_t child) {
        untilLaunchEnded(child);
        released.wait_for(1min);
    };
    Sentinel::setWaits(waits);
    std::future<HttpAnswer> start = std::async(std::launch::async, [this] { return startCapture(); });
    ASSERT_TRUE(eventually([&] { return !runs().empty(); }, 30s));

    struct Query {
        const char* route;
        std::function<HttpAnswer()> send;
    };
    const std::vector<Query> queries = {
        {"/getAvailability", [this] { return server_->get("/getAvailability"); }},
        {"/getLastSession", [this] { return server_->get("/getLastSession"); }},
        {"/getCMStatus", [this] { return server_->get("/getCMStatus"); }},
        {"/getNerivoFirmwareUpdateStatus",
         [this] { return server_->post("/getNerivoFirmwareUpdateStatus", R"({"device": {"mac": "00:1b:4e:00:00:01"}})"); }},
    };
    std::vector<HttpAnswer> answers;
    for (const Query& query : queries) {
        answers.push_back(query.send());
        EXPECT_EQ(answers.back().status, 200) << query.route << " " << answers.back().body;
        EXPECT_EQ(start.wait_for(0s), std::future_status::timeout) << query.route << " waited for the start";
    }
    // The state before the start: idle, and not yet the start's device.
    const json lastSession = json::parse(answers[1].body);
    EXPECT_EQ(lastSession["general_message"], "No session is running");
    EXPECT_TRUE(lastSession["command_result"]["sessions"][0]["devices"].empty()) << answers[1].body;
    // Whether the analyser shows as running depends on whether an attempt
    // has died yet: on a loaded machine one can still be starting.

    queried.set_value();
    const HttpAnswer started = start.get();
    EXPECT_EQ(started.status, 500) << started.body;
    EXPECT_EQ(runs().size(), static_cast<size_t>(Sentinel::kLaunchAttempts));
    EXPECT_FALSE(sessionRunning());
}

TEST_F(AnalysisSessionTest, ACommandLineThatWouldBeCutIsNeverRun) {
    // The length of the analysis command for this upload with a one-letter
    // index gives the index length for each total.
    ASSERT_EQ(upload("sized.pcap", "i").status, 200);
    ASSERT_TRUE(eventually([&] { return !sessionRunning(); }, 30s));
    size_t commandLength = 0;
    {
        const auto lock = session().lock();
        commandLength = session().buildAnalysisCommand().size();
    }
    const auto indexFor = [&](size_t total) { return std::string(total - (commandLength - 1), 'i'); };
    std::string withNul = "amb";
    withNul += '\0';
    withNul += "rel";

    struct Case {
        const char* title;
        std::string esIndex;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"2,000 characters", indexFor(Sentinel::kMaxLaunchedCommand + 1), false},
        {"a NUL in a value", withNul, false},
        {"1,999 characters", indexFor(Sentinel::kMaxLaunchedCommand), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const ServerLog log;
        const size_t before = runs().size();
        const HttpAnswer answer = upload("sized.pcap", test.esIndex);
        if (test.runs) {
            EXPECT_EQ(answer.status, 200) << answer.body;
            ASSERT_TRUE(eventually([&] { return runs().size() > before && runs().back().has("ready"); }, 30s));
            EXPECT_EQ(runs().size(), before + 1);
            EXPECT_EQ(runs().back().argv.back(), "--daemon");
            EXPECT_FALSE(log.contains("Refused to run Sentinel"));
            EXPECT_TRUE(eventually([&] { return !sessionRunning(); }, 30s));
        } else {
            // As for an analyser that cannot be started.
            EXPECT_EQ(answer.status, 500) << answer.body;
            EXPECT_EQ(messageOf(answer), "Unable to start capture analysis, internal problems");
            EXPECT_EQ(json::parse(answer.body)["analyzer"]["message"], Sentinel::resultText(Sentinel::Error));
            EXPECT_EQ(runs().size(), before);
            EXPECT_EQ(log.count("ERROR: Refused to run Sentinel"), 1u);
            EXPECT_FALSE(sessionRunning());
        }
    }
}

}  // namespace
}  // namespace corvane::testing
