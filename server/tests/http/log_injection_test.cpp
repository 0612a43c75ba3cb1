// Client text with line breaks, sent to every route in every text field it
// reads: the server's log gains no line that the server did not start.

#include "capture_roots_fixture.h"
#include "peers/server_log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

using Arguments = std::vector<std::pair<std::string, std::string>>;

// A line break of each kind, each followed by what a forger would write.
const std::string kForged = "x\nFORGED one\r\nFORGED two\rFORGED three";

// Every line the server writes starts with its time and call site.
void expectOnlyServerLines(const std::string& log) {
    // Matches a line such as "05/Mar/2024 10:11:12 [server.cpp:42] text". "FORGED two" at the
    // start of a line has no date and fails.
    const std::regex start(R"(\d{2}/[A-Z][a-z]{2}/\d{4} \d{2}:\d{2}:\d{2} \[[^\]]+:\d+\] .*)");
    std::istringstream in(log);
    size_t lines = 0;
    // getline splits at \n only, so a lone \r stays within the line. That is why it is looked for
    // separately.
    for (std::string line; std::getline(in, line); ++lines) {
        EXPECT_TRUE(std::regex_match(line, start)) << "a line the server did not start: " << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
    // An empty log would pass the loop without a single check.
    EXPECT_GT(lines, 0u);
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class LogInjectionTest : public CaptureRootsTest {};

TEST_F(LogInjectionTest, LineBreaksInClientTextStartNoLogLine) {
    Configuration::instance().setElasticsearchAddresses({});
    ServerLog log;
    // Trace level lets the most detailed messages through as well, so the check covers them too.
    Configuration::instance().logger()->setLevel(LogTrace);

    // Arguments are a list of pairs and not a map, because "var-Filters" occurs twice in one
    // request. Several requests pair a forged field with well-formed ones, such as "from" as
    // "now-1h", so that a route which stops at its first bad field can still reach the later one.
    const std::vector<std::pair<std::string, Arguments>> gets = {
        {"/getCapture", {{"from", kForged}, {"to", "now"}}},
        {"/getCapture", {{"from", "now-1h"}, {"to", "now/d" + kForged}}},
        {"/getCapture",
         {{"from", "now-1h"}, {"to", "now"}, {"var-Filters", "DISPLAY_FILTER|=|" + kForged},
          {"var-Filters", "IP_SRC|=|" + kForged}, {"var-esinterface", kForged}}},
        {"/addFile",
         {{"file_path", root_ + "/captures/" + kForged + ".pcap"}, {"start_ts", kForged}, {"end_ts", "2"},
          {"n_packets", kForged}, {"source", kForged}, {"es_index", kForged}}},
        {"/addFile",
         {{"file_path", root_ + "/" + kForged}, {"start_ts", "1"}, {"end_ts", "2"}, {"n_packets", "1"},
          {"source", kForged}, {"es_index", kForged}}},
        {"/cleanup", {{"start_ts", kForged}, {"end_ts", kForged}, {"es_index", kForged}, {"source", kForged}}},
        {"/cleanup", {{"es_index", kForged}, {"source", kForged}, {"filesystem", kForged}}},
        {"/cleanupElasticsearch",
         {{"es_addr", kForged}, {"es_index", kForged}, {"start_ts", kForged}, {"end_ts", kForged}, {"source", kForged}}},
        {"/img/" + kForged, {}},
        {"/getStatus", {{"x", kForged}}},
        {"/getDiskSpace", {{"x", kForged}}},
        {"/getNerivos", {{"x", kForged}}},
        {"/no-such-route" + kForged, {{kForged, kForged}}},
    };
    // The answers are ignored, since a request may well be refused. What counts is what it leaves
    // in the log.
    for (const auto& [path, arguments] : gets) {
        // A raw line break cannot stand in a URL, so the path is escaped: "/img/x\nFORGED one"
        // begins as "%2Fimg%2Fx%0AFORGED%20one". libcurl allocates the result, which is therefore
        // copied and then released with curl_free.
        char* escaped = curl_easy_escape(nullptr, path.c_str(), static_cast<int>(path.size()));
        std::string url = escaped;
        curl_free(escaped);
        // The path's slashes stay slashes.
        for (size_t at; (at = url.find("%2F")) != std::string::npos;) {
            // Each round turns three characters into one, so the loop ends. A percent sign in the
            // text itself would have become "%25", so "%2F" can only stem from a slash.
            url.replace(at, 3, "/");
        }
        server_->get(url + queryOf(arguments));
    }

    // Every text of the device is forged, the MAC included, so a route that rejects the MAC has
    // the forged text at hand for its message.
    const nlohmann::json device = {{"mac", kForged},           {"model", kForged},
                                   {"friendly_name", kForged}, {"timing_source", kForged},
                                   {"firmware", kForged},      {"device_features", {{"name", kForged}}}};
    // Here the MAC is well formed and only the names are forged, so /saveNerivo is also tried with
    // a device whose MAC gives no reason to refuse it.
    const nlohmann::json namedDevice = {{"mac", "00:1b:4e:00:00:01"}, {"friendly_name", kForged}, {"model", kForged}};
    const nlohmann::json capture = {
        {"nerivos", {{{"model", kForged}, {"friendly_name", kForged}, {"mac", kForged}, {"file_name", kForged}}}},
        {"analyzer", {{"es_host", kForged}, {"es_port", kForged}, {"es_index", kForged}, {"http_host", kForged}}},
        {"interfaces", {{{"name", kForged}, {"mac", kForged}}}}};
    // dump() writes a line break as the two characters \n, so those bodies are valid JSON and the
    // break reappears only after parsing. The two bodies put together by hand carry the raw breaks
    // and are not valid JSON, which brings the forged text to the parser and its error message.
    const std::vector<std::pair<std::string, std::string>> posts = {
        {"/startCapture", capture.dump()},
        {"/startCapture", "{\"nerivos\": [" + kForged + "]}"},
        {"/search", nlohmann::json{{"target", kForged}}.dump()},
        {"/restartNerivo", nlohmann::json{{"device", device}}.dump()},
        {"/saveNerivo", nlohmann::json{{"device", device}}.dump()},
        {"/saveNerivo", nlohmann::json{{"device", namedDevice}}.dump()},
        {"/setDeviceTime", nlohmann::json{{"device", device}}.dump()},
        {"/updateNerivoFirmware", nlohmann::json{{"device", device}}.dump()},
        {"/getNerivoFirmwareUpdateStatus", nlohmann::json{{"device", device}}.dump()},
        {"/restoreNerivo", nlohmann::json{{"device", device}}.dump()},
        {"/restoreNerivo", "{\"device\": " + kForged + "}"},
    };
    for (const auto& [path, body] : posts) {
        server_->post(path, body);
    }

    // Read once all requests have been answered. The search for the escaped text below matters as
    // much as the line check: a log that dropped the client's text would pass the line check
    // alone.
    const std::string written = log.text();
    expectOnlyServerLines(written);
    // The texts arrived and were logged, escaped.
    EXPECT_NE(written.find("x\\nFORGED one\\r\\nFORGED two\\rFORGED three"), std::string::npos) << written;
}

}  // namespace
}  // namespace corvane::testing
