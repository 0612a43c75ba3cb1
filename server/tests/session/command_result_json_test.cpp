// The command-result and analyser documents, byte for byte: member order,
// the one blank after "analyzer":, escaping, and the outcome table.

#include "peers/sentinel.h"
#include "session/ambrelsession.h"
#include "session/commandresultjson.h"
#include "session/sessioncodes.h"

#include "device_record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace {

// Passes chosen result codes, device results, devices and interfaces to the functions that build a
// reply, and checks the message, status and document that come back. Nothing is started or
// connected: the session only supplies what the arguments leave out, namely its device and
// interface lists and the address in the analyser settings. Cases begin with a reply that has
// little more than its command set, since the command decides which wording a result code gets.
// Where a document is also parsed, this guards against an expected text that matches but is not
// valid JSON.
const auto device = corvane::testing::deviceRecord;

// Sets the command alone. Tests that care whether an earlier message or status survives fill those
// in afterwards.
CommandReply replyFor(uint32_t command) {
    CommandReply reply;
    reply.command = command;
    return reply;
}

// The defaults leave both lists empty, which makes the session's own devices and interfaces appear
// in the document.
std::string documentOf(const AmbrelSession& session, uint32_t command, uint32_t result, uint32_t analyzerCode,
                       const std::vector<uint32_t>& deviceResults = {}, const std::string& commandResult = "",
                       const std::vector<StatsThreadInfo>& devices = {},
                       const std::vector<NetworkInterface>& interfaces = {}) {
    const CommandReply reply = commandResultToJson(session, replyFor(command), result, analyzerCode, deviceResults,
                                                   commandResult, devices, interfaces);
    // A failed parse is reported but does not end the test, so the caller's comparison still runs
    // and shows the difference.
    EXPECT_NO_THROW(nlohmann::json::parse(reply.json)) << reply.json;
    return reply.json;
}

TEST(CommandResultJsonTest, CaptureStartWithTwoDevicesAndAnInterface) {
    AmbrelSession session;
    // The first argument selects the model, 5 for "Nerivo K+" and 12 for "Nerivo X GPS", and the
    // second becomes the last byte of the MAC. The empty name makes the model name take its place
    // in front of the address.
    const std::vector<StatsThreadInfo> devices = {device(5, 0x01, "rack tap"), device(12, 0x02, "")};
    // Results belong to devices by position: 0 goes to the first and 2, "Device is already
    // capturing", to the second. The failed device leaves the general message and the status at
    // success.
    const CommandReply reply =
        commandResultToJson(session, replyFor(SessionCommand_Start), SessionResult_Success, 0, {0, 2}, "", devices,
                            {NetworkInterface(3, "eth0", "AA:BB:CC:DD:EE:FF")});
    EXPECT_EQ(reply.result_code, 0u);
    EXPECT_EQ(reply.http_status, 200u);
    EXPECT_EQ(reply.message, "Correctly started capture");
    EXPECT_EQ(reply.json,
              R"j({"general_message":"Correctly started capture","command":"start",)j"
              R"j("analyzer": {"errors":"0","message":"Sucessfully executed command"},)j"
              R"j("interfaces":[{"mac":"AA:BB:CC:DD:EE:FF","name":"eth0","errors":"0","message":"No errors"}],)j"
              R"j("nerivos":[{"model":"Nerivo K+","mac":"02:00:00:00:00:01","name":"rack tap (02:00:00:00:00:01)",)j"
              R"j("errors":"0","message":"Successfully executed command"},)j"
              R"j({"model":"Nerivo X GPS","mac":"02:00:00:00:00:02","name":"Nerivo X GPS (02:00:00:00:00:02)",)j"
              R"j("errors":"1","message":"Device is already capturing"}]})j");
}

TEST(CommandResultJsonTest, DevicesAreListedOnlyWithOneResultEach) {
    AmbrelSession session;
    // Two devices in the session are what the result counts below are measured against while a
    // case gives no list of its own.
    session.setDevices({device(5, 0x01, "a"), device(5, 0x02, "b")});
    session.setInterfaces({NetworkInterface(1, "lan", "00:00:00:00:00:01")});
    const std::string head = R"j({"general_message":"Correctly stopped capture","command":"stop",)j"
                             R"j("analyzer": {"errors":"0","message":"Sucessfully executed command"},)j";
    // No case passes interfaces, so the session's interface is expected in all of them, even where
    // the device list comes out empty.
    const std::string sessionInterfaces =
        R"j("interfaces":[{"mac":"00:00:00:00:00:01","name":"lan","errors":"0","message":"No errors"}],)j";
    struct Case {
        const char* what;
        std::vector<uint32_t> results;
        // Empty means that the session's devices are used.
        std::vector<StatsThreadInfo> devices;
        std::string nerivos;
    };
    // The number of results must equal the length of the list in use. One or three results for the
    // session's two devices give an empty array, while {0, 1} fits. The last case passes one
    // device, so its single result 7 fits although the session holds two.
    const std::vector<Case> cases = {
        {"no results", {}, {}, "[]"},
        {"one result for two devices", {0}, {}, "[]"},
        {"three results for two devices", {0, 0, 0}, {}, "[]"},
        {"the session's devices stand in for an empty list", {0, 1}, {},
         R"j([{"model":"Nerivo K+","mac":"02:00:00:00:00:01","name":"a (02:00:00:00:00:01)","errors":"0",)j"
         R"j("message":"Successfully executed command"},{"model":"Nerivo K+","mac":"02:00:00:00:00:02",)j"
         R"j("name":"b (02:00:00:00:00:02)","errors":"1","message":"Error executing command"}])j"},
        {"a given list replaces the session's", {7}, {device(5, 0x09, "c")},
         R"j([{"model":"Nerivo K+","mac":"02:00:00:00:00:09","name":"c (02:00:00:00:00:09)","errors":"1",)j"
         R"j("message":"Firmware update is running, nothing else possible"}])j"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(documentOf(session, SessionCommand_Stop, SessionResult_Success, 6, c.results, "", c.devices),
                  head + sessionInterfaces + R"j("nerivos":)j" + c.nerivos + "}")
            << c.what;
    }
}

TEST(CommandResultJsonTest, AnalyzerCodes) {
    AmbrelSession session;
    struct Case {
        uint32_t code;
        const char* analyzer;
    };
    // 0 and 6 produce the same text without an error, 1 to 4 have texts of their own, and a code
    // outside the table, here 42, still counts as an error with a general text.
    const Case cases[] = {
        {0, R"j({"errors":"0","message":"Sucessfully executed command"})j"},
        {6, R"j({"errors":"0","message":"Sucessfully executed command"})j"},
        {1, R"j({"errors":"1","message":"Error executing command"})j"},
        {2, R"j({"errors":"1","message":"Invalid command"})j"},
        {3, R"j({"errors":"1","message":"It is already running"})j"},
        {4, R"j({"errors":"1","message":"It  is already stopped"})j"},
        {42, R"j({"errors":"1","message":"Unhandled error type"})j"},
    };
    for (const Case& c : cases) {
        // The result stays at success throughout, so the general message says the analysis started
        // whatever the analyser code is: the two parts of the document do not influence each
        // other.
        EXPECT_EQ(documentOf(session, SessionCommand_Analyze, SessionResult_Success, c.code),
                  std::string(R"j({"general_message":"Correctly started analysis","command":"analyze","analyzer": )j") +
                      c.analyzer + R"j(,"interfaces":[],"nerivos":[]})j")
            << c.code;
    }
}

// Status and general message of every outcome for a start, an analysis, a
// stop and a device command (which set "mine" before).
TEST(CommandResultJsonTest, OutcomeTable) {
    AmbrelSession session;
    const std::string mine = "mine";
    const std::string unhandled = "Unhandled behavior";
    const std::string notFor = "Unhandled behavior for ";
    const std::string unavailable =
        "Unable to start a capture in unavailable nerivo_devices (check your device connection)";
    const std::string tooMany =
        "Trying to run a capture in too many nerivo_devices simultaneously, maximum 6 nerivo_devices allowed";
    // The session has no analyser settings, so nothing stands between "at" and "is" and two blanks
    // remain. The next test fills in the address.
    const std::string offline =
        "Unable to run a capture. Elasticsearch from capture machine at  is offline. Use another Elasticsearch Instance";
    const std::string updating = "It is impossible to start a firmware update if any device is currently capturing";
    const std::string admin =
        "In order to use Network Interfaces, please run Ambrel as administrator and try again";
    struct Case {
        uint32_t code;
        uint32_t status;
        // In the order of command codes 0 to 3, which the loop below relies on.
        std::string start, analyze, stop, other;
    };
    // In the last column "mine" means that the caller's message is kept: results 0, 1 and 3 set
    // the status but leave a device command's text alone, while 2, 4, 5 and 6 replace it. Results
    // 8, 9, 10 and 14 read the same for all four commands. 7 and 11 change neither message nor
    // status.
    const std::vector<Case> cases = {
        {0, 200, "Correctly started capture", "Correctly started analysis", "Correctly stopped capture", mine},
        {1, 500, "Unable to start capture, internal problems", "Unable to start capture analysis, internal problems",
         "Unable to stop capture, internal problems", mine},
        {2, 401, admin, unhandled, admin, unhandled},
        {3, 503, "Cannot start capture, it is still running",
         "Unable to start capture analysis, another capture is running", unhandled, mine},
        {4, 503, notFor + "start command", unhandled, "Cannot stop capture, it is already stopped", unhandled},
        {5, 200, notFor + "start command", unhandled,
         "Correctly stopped the selected nerivo_devices, however the capture didn't stop completely because there "
         "are still nerivo_devices capturing",
         unhandled},
        {6, 507, "Low disk space, cannot start capture", unhandled, notFor + "stop command", unhandled},
        {8, 503, unavailable, unavailable, unavailable, unavailable},
        {9, 400, tooMany, tooMany, tooMany, tooMany},
        {10, 503, offline, offline, offline, offline},
        {14, 400, updating, updating, updating, updating},
        {7, 299, mine, mine, mine, mine},
        {11, 299, mine, mine, mine, mine},
    };
    const char* names[] = {"start", "analyze", "stop", "restart_device"};
    for (const Case& c : cases) {
        // Pointers in the same order as names, so one index selects both the expected message and
        // the command's name.
        const std::string* expected[] = {&c.start, &c.analyze, &c.stop, &c.other};
        for (uint32_t command = 0; command < 4; ++command) {
            CommandReply reply = replyFor(command);
            reply.message = mine;
            // No row with a mapping uses 299, so finding it afterwards proves that the status was
            // not touched. Code 3 with command 3, for example, must give 503 and "mine", but code
            // 7 must give 299 and "mine".
            reply.http_status = 299;
            reply = commandResultToJson(session, std::move(reply), c.code, 6, {}, "", {}, {});
            EXPECT_EQ(reply.result_code, c.code);
            EXPECT_EQ(reply.http_status, c.status) << c.code << " " << command;
            EXPECT_EQ(reply.message, *expected[command]) << c.code << " " << command;
            EXPECT_EQ(reply.json, R"j({"general_message":")j" + *expected[command] + R"j(","command":")j" +
                                      names[command] +
                                      R"j(","analyzer": {"errors":"0","message":"Sucessfully executed command"},)j"
                                      R"j("interfaces":[],"nerivos":[]})j");
        }
    }
}

TEST(CommandResultJsonTest, OfflineElasticsearchIsNamedByTheAnalyserSettings) {
    AmbrelSession session;
    auto settings = std::make_shared<Sentinel>();
    settings->es_host = "es.example";
    settings->es_port = "9201";
    session.setSentinel(settings);
    const CommandReply reply = commandResultToJson(session, replyFor(SessionCommand_Start),
                                                   SessionResult_ElasticsearchOffline, 6, {}, "", {}, {});
    EXPECT_EQ(reply.http_status, 503u);
    // Host and port are joined with a colon. They come from the session's settings, as the call
    // itself passes no address.
    EXPECT_EQ(reply.message, "Unable to run a capture. Elasticsearch from capture machine at es.example:9201 is "
                             "offline. Use another Elasticsearch Instance");
}

TEST(CommandResultJsonTest, CommandNamesAndEmbeddedResult) {
    // The position is the command code, so the order matters. Codes 0 to 10 have names; 11 and 12
    // lie beyond them and check that the lookup falls back to "unknown".
    const char* names[] = {"start",
                           "analyze",
                           "stop",
                           "restart_device",
                           "get_nerivos",
                           "save_nerivos",
                           "set_device_time_from_sntp",
                           "flush_nerivo_firmware",
                           "get_ambrel_firmware_update_status",
                           "restore_device",
                           "get_availability",
                           "unknown",
                           "unknown"};
    for (uint32_t command = 0; command < 13; ++command) {
        EXPECT_EQ(sessionCommandName(command), names[command]);
    }
    // The largest value must take the same fallback.
    EXPECT_EQ(sessionCommandName(UINT32_MAX), "unknown");

    AmbrelSession session;
    CommandReply reply = replyFor(SessionCommand_GetLastSession);
    // For a command outside start, analyze and stop, success keeps this message instead of
    // replacing it.
    reply.message = "No session is running";
    // The text is placed in the document as it is, line breaks included, so it has to be valid
    // JSON by itself. With an empty string, as in the other tests, the member is left out
    // entirely.
    reply = commandResultToJson(session, std::move(reply), SessionResult_Success, 6, {},
                                "{\n    \"sessions\": []\n}", {}, {});
    EXPECT_EQ(reply.http_status, 200u);
    EXPECT_EQ(reply.json, "{\"general_message\":\"No session is running\",\"command\":\"unknown\",\"analyzer\": "
                          "{\"errors\":\"0\",\"message\":\"Sucessfully executed command\"},"
                          "\"command_result\":{\n    \"sessions\": []\n},\"interfaces\":[],\"nerivos\":[]}");
    // Reaching into the member shows that it was embedded as an object and not as a quoted string.
    EXPECT_EQ(nlohmann::json::parse(reply.json)["command_result"]["sessions"], nlohmann::json::array());
}

TEST(CommandResultJsonTest, TextsAreEscapedAndUnknownModelsNamed) {
    AmbrelSession session;
    CommandReply reply = replyFor(SessionCommand_SaveDevices);
    reply.message = "said \"no\"\\\n\t\x01 \xC3\xBC";
    // 0x4C has no model name and is shown as "Unknown". In the interface name, "\\0" is a
    // backslash and the digit zero, not a null character, so only the backslash and the 0x1f are
    // escaped.
    reply = commandResultToJson(session, std::move(reply), SessionResult_Success, 6, {0}, "",
                                {device(0x4C, 0x07, "lab \"A\"\r")},
                                {NetworkInterface(0, "eth\\0\x1f", "00:00:00:00:00:02")});
    // The UTF-8 bytes stand in an ordinary literal between the raw ones, because a raw literal
    // would keep "\xC3" as four characters.
    EXPECT_EQ(reply.json,
              R"j({"general_message":"said \"no\"\\\n\t\u0001 )j"
              "\xC3\xBC"
              R"j(","command":"save_nerivos","analyzer": {"errors":"0","message":"Sucessfully executed command"},)j"
              R"j("interfaces":[{"mac":"00:00:00:00:00:02","name":"eth\\0\u001f","errors":"0","message":"No errors"}],)j"
              R"j("nerivos":[{"model":"Unknown","mac":"02:00:00:00:00:07","name":"lab \"A\"\r (02:00:00:00:00:07)",)j"
              R"j("errors":"0","message":"Successfully executed command"}]})j");
    // Parsing the document back must give the original texts, which shows that escaping loses
    // nothing.
    const nlohmann::json parsed = nlohmann::json::parse(reply.json);
    EXPECT_EQ(parsed["general_message"], "said \"no\"\\\n\t\x01 \xC3\xBC");
    EXPECT_EQ(parsed["nerivos"][0]["name"], "lab \"A\"\r (02:00:00:00:00:07)");
}

// These documents are smaller than a command result: they have no interfaces member, the nerivos
// array is empty, and the command is free text from the caller instead of a name looked up by
// code.
TEST(AnalyzerResultJsonTest, RefusalDocuments) {
    struct Case {
        std::string message, command;
        // Given separately from the code. The first case passes 6 with the flag set and gets "1"
        // with "Unable to execute command", whereas a command result shows 6 as free of errors.
        bool errors;
        uint32_t code;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Bad Json document for the given request", "Bad Json", true, 6,
         R"j({"general_message":"Bad Json document for the given request","command":"Bad Json",)j"
         R"j("analyzer": {"errors":"1","message":"Unable to execute command"},"nerivos":[]})j"},
        {"Ambrel is busy with another analysis, please retry later", "AnalyzeCapture", true, 3,
         R"j({"general_message":"Ambrel is busy with another analysis, please retry later",)j"
         R"j("command":"AnalyzeCapture","analyzer": {"errors":"1","message":"It is already running"},"nerivos":[]})j"},
        {"fine \"x\"", "/analyzeCapture", false, 0,
         R"j({"general_message":"fine \"x\"","command":"/analyzeCapture",)j"
         R"j("analyzer": {"errors":"0","message":"Sucessfully executed command"},"nerivos":[]})j"},
    };
    for (const Case& c : cases) {
        const std::string text = analyzerResultToJson(c.message, c.command, c.errors, c.code);
        EXPECT_EQ(text, c.expected);
        EXPECT_NO_THROW(nlohmann::json::parse(text));
    }
}

}  // namespace
