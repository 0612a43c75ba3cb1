// POST "/analyzeCapture" over loopback: the upload stored under its base
// name and analysed by the sentinel stand-in, the admission's and the
// upload's refusals, uploads that fail or are cut off leaving nothing
// behind.

#include "capture_request_json.h"
#include "capture_roots_fixture.h"
#include "eventually.h"
#include "http/capture_upload.h"
#include "log_file.h"
#include "multipart_upload.h"
#include "peers/command_line.h"
#include "peers/elastic_standin.h"
#include "peers/sentinel.h"
#include "peers/server_log.h"
#include "peers/standin_record.h"
#include "session/commandresultjson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nerivo::testing::eventually;
using nerivo::testing::HttpAnswer;
using nlohmann::json;

class UploadRoutesTest : public CaptureRootsTest {
protected:
    void SetUp() override {
        CaptureRootsTest::SetUp();
        ::setenv("SENTINEL_STANDIN_RECORD", recordFile().c_str(), 1);
        // A real analysis outlasts the start's check.
        ::setenv("SENTINEL_STANDIN_MODE", "linger", 1);
        Sentinel::setWaits({100ms, 200ms, 500ms, 10s});
        AmbrelSession::setDiskSpaceProbe([](const std::string&) { return AmbrelSession::DiskSpace{100LL << 30, 1LL << 40}; });
        setUploadSpaceProbe([](const std::string&) { return int64_t{100} << 30; });
    }
    void TearDown() override {
        Sentinel::stop();
        EXPECT_FALSE(Sentinel::isRunning());
        ::unsetenv("SENTINEL_STANDIN_MODE");
        EXPECT_TRUE(eventually([] { return uploadingClients() == 0; }, 20s));
        Sentinel::setWaits(Sentinel::Waits{});
        AmbrelSession::setDiskSpaceProbe(nullptr);
        setUploadSpaceProbe(nullptr);
        CaptureRootsTest::TearDown();
    }

    // Lets the next upload start an analysis: the analyser ends, then the
    // session is stopped.
    void endAnalysis() {
        Sentinel::stop();
        EXPECT_EQ(server_->get("/stopCaptureAll").status, 200);
        EXPECT_FALSE(HttpServer::instance().session().isActive());
    }
    std::string analyzedFolder() const { return root_ + "/analyzed_captures"; }
    std::string recordFile() const { return server_->folder() + "/record"; }
    std::vector<StandinRun> runs() const { return readStandinRuns(recordFile()); }

public:
    std::string jsonPart() const {
        const std::string base = elastic_.base();
        return json{{"analyzer", analyzerJson(base.substr(base.rfind(':') + 1))}}
                   .dump() +
               // Longer than the server's multipart buffer: it arrives in
               // pieces.
               std::string(300 * 1024, ' ');
    }
    UploadPart jsonField() const { return {"json", jsonPart(), std::nullopt, ""}; }
    static UploadPart fileField(const std::string& fileName, const std::string& content = "capture bytes") {
        return {"file", content, fileName, ""};
    }
    HttpAnswer upload(const std::vector<UploadPart>& parts) const {
        return postMultipart(server_->url("/analyzeCapture"), parts);
    }
    std::string uploadUrl() const { return server_->url("/analyzeCapture"); }

protected:
    // The files the analysed-captures folder holds.
    std::vector<std::string> storedFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(analyzedFolder())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ElasticStandin elastic_;
    ServerLog log_;
};

// The document of a refusal the route reports from the upload.
std::string uploadDocument(const std::string& message) {
    return analyzerResultToJson(message, "/analyzeCapture", true, 6);
}
// The upload itself went well: its file was stored.
std::string storedUploadDocument(const std::string& message) {
    return analyzerResultToJson(message, "/analyzeCapture", false, 6);
}
std::string admissionDocument(const std::string& message, uint32_t code) {
    return analyzerResultToJson(message, "AnalyzeCapture", true, code);
}

TEST_F(UploadRoutesTest, UploadIsStoredUnderItsBaseNameAndAnalysed) {
    struct Case {
        const char* title;
        bool jsonFirst;
        std::string fileName;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"json first, relative folders", true, "../../up/one.pcap", "one.pcap"},
        {"file first, a drive and backslashes", false, "C:\\captures\\two.pcapng", "two.pcapng"},
    };
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 7);
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        std::vector<UploadPart> parts = {fileField(test.fileName, content)};
        parts.insert(test.jsonFirst ? parts.begin() : parts.end(), jsonField());
        const size_t runsBefore = runs().size();
        const HttpAnswer answer = upload(parts);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(json::parse(answer.body)["general_message"], "Correctly started analysis");
        const std::string stored = analyzedFolder() + "/" + test.stored;
        EXPECT_EQ(readWholeFile(stored), content);
        // The answer comes once the analyser runs, not once it has written.
        ASSERT_TRUE(eventually([&] { return runs().size() > runsBefore && runs().back().has("ready"); }, 20s));
        const StandinRun run = runs().back();
        EXPECT_EQ(run.argv, splitCommandLine(HttpServer::instance().session().buildAnalysisCommand()));
        EXPECT_NE(std::find(run.argv.begin(), run.argv.end(), stored), run.argv.end());
        EXPECT_EQ(HttpServer::instance().session().captureFile(), stored);
        const std::string analysed = std::to_string(run.pid) + " analysed " + std::to_string(content.size()) + "\n";
        EXPECT_TRUE(eventually([&] { return readWholeFile(recordFile()).find(analysed) != std::string::npos; }, 20s));
        endAnalysis();
    }
}

// The file's bytes hold every start of the delimiter short of the whole
// and near misses, packed so densely that many straddle the edges of the
// body's reads and of the multipart reader's buffer; the last one runs
// right up to the real delimiter.
TEST_F(UploadRoutesTest, FileBytesResemblingTheBoundaryAreStoredExactly) {
    // No lower-case letter: the filler between the near misses cannot
    // complete one.
    const std::string boundary = "Q7-NEAR-MISS-Z";
    const std::string delimiter = "\r\n--" + boundary;
    std::vector<std::string> nearMisses = {"--" + boundary, "\r\n-" + boundary, "\n--" + boundary,
                                           delimiter.substr(0, delimiter.size() - 1) + "Y"};
    for (size_t length = 1; length < delimiter.size(); ++length) {
        nearMisses.push_back(delimiter.substr(0, length));
    }
    std::string content;
    for (size_t i = 0; content.size() < (3u << 20); ++i) {
        content.append(1 + (i * 577) % 97, static_cast<char>('a' + i % 26));
        content += nearMisses[i % nearMisses.size()];
    }
    content += delimiter.substr(0, delimiter.size() - 1);

    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"near.pcap\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" +
                             content + delimiter + "--\r\n";
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.send("POST /analyzeCapture HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: multipart/form-data; boundary=" +
                                boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                body));
    const std::optional<std::string> answer = connection.readUntilClosed();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->rfind("HTTP/1.1 400", 0), 0u) << *answer;
    EXPECT_NE(answer->find(storedUploadDocument("Missing JSON document. Unable to Start Analysis")), std::string::npos);
    const std::string stored = readWholeFile(analyzedFolder() + "/near.pcap");
    EXPECT_EQ(stored.size(), content.size());
    EXPECT_TRUE(stored == content) << "the stored file differs from the upload";
}

TEST_F(UploadRoutesTest, AnAnalysisEndsItsSessionWhenItsAnalyserEnds) {
    ASSERT_EQ(upload({jsonField(), fileField("first.pcap")}).status, 200);
    const std::string first = HttpServer::instance().session().captureFile();
    EXPECT_TRUE(HttpServer::instance().session().isActive());
    // While it runs, another upload is turned away and changes nothing.
    const HttpAnswer busy = upload({jsonField(), fileField("second.pcap")});
    EXPECT_EQ(busy.status, 503) << busy.body;
    EXPECT_EQ(HttpServer::instance().session().captureFile(), first);

    // The analyser ends; nobody stops the session, and it is idle.
    Sentinel::stop();
    EXPECT_FALSE(HttpServer::instance().session().isActive());
    const HttpAnswer answer = upload({jsonField(), fileField("second.pcap")});
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(json::parse(answer.body)["general_message"], "Correctly started analysis");
    EXPECT_EQ(HttpServer::instance().session().captureFile(), analyzedFolder() + "/second.pcap");
    EXPECT_TRUE(eventually([&] { return runs().size() >= 2; }, 20s));
    EXPECT_EQ(runs().size(), 2u);
    endAnalysis();
}

TEST_F(UploadRoutesTest, Refusals) {
    const std::string busy = admissionDocument("Ambrel is busy with another analysis, please retry later", 3);
    struct Case {
        const char* title;
        std::function<HttpAnswer(UploadRoutesTest&)> send;
        long status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"upper-case extension",
         [](UploadRoutesTest& t) { return t.upload({t.jsonField(), fileField("loud.PCAP")}); }, 400,
         uploadDocument(admissionDocument("File format is not a capture file, impossible to analyze", 6))},
        {"no file name",
         [](UploadRoutesTest& t) { return t.upload({t.jsonField(), {"file", "x", std::nullopt, ""}}); }, 400,
         uploadDocument(admissionDocument("Couldn't find filename, unable to start Analysis", 6))},
        {"another part name",
         [](UploadRoutesTest& t) { return t.upload({t.jsonField(), {"capture", "x", "c.pcap", ""}}); }, 400,
         uploadDocument("Missing key: file")},
        {"no json part", [](UploadRoutesTest& t) { return t.upload({fileField("alone.pcap")}); }, 400,
         storedUploadDocument("Missing JSON document. Unable to Start Analysis")},
        {"not multipart",
         [](UploadRoutesTest& t) { return nerivo::testing::httpPost(t.uploadUrl(), t.jsonPart()); },
         400, admissionDocument("Upload must be multipart/form-data", 6)},
        {"low space",
         [](UploadRoutesTest& t) {
             setUploadSpaceProbe([](const std::string&) { return (int64_t{2} << 30) - 1; });
             HttpAnswer answer = t.upload({t.jsonField(), fileField("low.pcap")});
             setUploadSpaceProbe([](const std::string&) { return int64_t{100} << 30; });
             return answer;
         },
         507, admissionDocument("Low disk space, (min 2GB)", 6)},
        {"unknown space passes",
         [](UploadRoutesTest& t) {
             setUploadSpaceProbe([](const std::string&) { return int64_t{-1}; });
             HttpAnswer answer = t.upload({fileField("unknown.pcap")});
             setUploadSpaceProbe([](const std::string&) { return int64_t{100} << 30; });
             return answer;
         },
         400, storedUploadDocument("Missing JSON document. Unable to Start Analysis")},
        {"a 2 MiB json part",
         [](UploadRoutesTest& t) {
             return t.upload({{"json", std::string(2 << 20, ' '), std::nullopt, ""}, fileField("big.pcap")});
         },
         413, "Request body too large"},
        {"a foreign client",
         [](UploadRoutesTest& t) {
             nerivo::testing::HttpRequest request;
             request.method = "POST";
             request.url = t.uploadUrl();
             request.body = t.jsonPart();
             request.fromAddress = "127.0.0.2";
             return nerivo::testing::httpRequest(request);
         },
         403, "Error : Not allowed from this address"},
        {"analyser running",
         [](UploadRoutesTest& t) {
             Sentinel running;
             running.command = quoteArgument(SENTINEL_STANDIN_PATH) + " /c --interface \"lo\" --dns-mode 1";
             EXPECT_EQ(running.start(), Sentinel::Success);
             HttpAnswer answer = t.upload({t.jsonField(), fileField("late.pcap")});
             Sentinel::stop();
             return answer;
         },
         503, busy},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const HttpAnswer answer = test.send(*this);
        EXPECT_EQ(answer.status, test.status);
        EXPECT_EQ(answer.body, test.body);
        EXPECT_TRUE(eventually([] { return uploadingClients() == 0; }, 20s));
    }
    // Only the upload without a json part got as far as its file, and kept
    // it; no refusal started an analysis (the one run is the test's own).
    EXPECT_EQ(storedFiles(), std::vector<std::string>({"alone.pcap", "unknown.pcap"}));
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(UploadRoutesTest, AtMostTwoUploadsAndOneWriterPerName) {
    HeldUpload first(server_->port(), "same.pcap", "first bytes");
    HeldUpload second(server_->port(), "other.pcap", "second bytes");
    ASSERT_TRUE(eventually([] { return uploadingClients() == 2; }, 20s));
    const HttpAnswer third = upload({jsonField(), fileField("third.pcap")});
    EXPECT_EQ(third.status, 503);
    EXPECT_EQ(third.body, admissionDocument("Ambrel is busy with another analysis, please retry later", 3));

    second.abort();
    ASSERT_TRUE(eventually([] { return uploadingClients() == 1; }, 20s));
    ASSERT_TRUE(eventually([&] { return fs::exists(analyzedFolder() + "/same.pcap"); }, 20s));
    const HttpAnswer sameName = upload({jsonField(), fileField("same.pcap", "intruder")});
    EXPECT_EQ(sameName.status, 503);
    EXPECT_EQ(sameName.body, uploadDocument("An upload of the same file is in progress, please retry later"));
    // The refused upload leaves the first one's file alone.
    EXPECT_TRUE(fs::exists(analyzedFolder() + "/same.pcap"));

    // Cut-off uploads leave neither a count nor a file behind.
    first.abort();
    EXPECT_TRUE(eventually([] { return uploadingClients() == 0; }, 20s));
    EXPECT_TRUE(eventually([&] { return storedFiles().empty(); }, 20s));
    EXPECT_TRUE(runs().empty());
}

TEST_F(UploadRoutesTest, OlderFileOfTheSameNameIsReplaced) {
    writeFile(analyzedFolder() + "/again.pcap", "an older and longer capture");
    ASSERT_EQ(upload({jsonField(), fileField("again.pcap", "new")}).status, 200);
    EXPECT_EQ(readWholeFile(analyzedFolder() + "/again.pcap"), "new");
    EXPECT_TRUE(log_.contains("File deleted: '" + analyzedFolder() + "/again.pcap'"));
    endAnalysis();
}

TEST_F(UploadRoutesTest, FilesHoldingTrafficOrAddressesAreOwnerOnlyAndMadeWithoutFollowingLinks) {
    // Without a mask hiding it, a file made readable by all would show.
    const mode_t previousMask = ::umask(022);
    const std::string victim = writeFile(server_->folder() + "/victim", "kept");
    // Links left at the names the server writes: replaced, never written
    // through.
    const std::string backup = server_->folder() + "/latest_config.yml";
    fs::create_symlink(victim, backup);
    const std::string uploaded = analyzedFolder() + "/modes.pcap";
    fs::create_symlink(victim, uploaded);
    // A log an older run left readable by all.
    const std::string oldLog = writeFile(server_->folder() + "/old.log", "earlier\n");
    fs::permissions(oldLog, fs::perms(0644));
    const std::string newLog = server_->folder() + "/new.log";

    ASSERT_EQ(Configuration::instance().saveYaml(backup), 0);
    const HttpAnswer answer = upload({jsonField(), fileField("modes.pcap", "new")});
    EXPECT_EQ(answer.status, 200) << answer.body;
    for (const std::string& log : {oldLog, newLog}) {
        std::FILE* file = openLogFile(log, LogFileStart::Appended);
        ASSERT_NE(file, nullptr) << log;
        std::fclose(file);
    }
    ::umask(previousMask);

    EXPECT_EQ(readWholeFile(victim), "kept");
    EXPECT_EQ(readWholeFile(uploaded), "new");
    EXPECT_NE(readWholeFile(backup).find("general:"), std::string::npos);
    const std::pair<const char*, std::string> files[] = {
        {"database", server_->folder() + "/ambrel-cv.db"},
        {"configuration backup", backup},
        {"upload", uploaded},
        {"log left readable", oldLog},
        {"new log", newLog},
    };
    for (const auto& [what, path] : files) {
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0) << what;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << what;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << what;
    }
    endAnalysis();
}

TEST_F(UploadRoutesTest, AnalyzedFolderSwappedForALinkAfterTheStartIsNeverWrittenThrough) {
    const std::string outside = server_->folder() + "/elsewhere";
    ASSERT_TRUE(createDirectories(outside));
    const std::string moved = root_ + "/analyzed_captures.moved";
    fs::rename(analyzedFolder(), moved);
    fs::create_symlink(outside, analyzedFolder());

    const HttpAnswer answer = upload({jsonField(), fileField("swapped.pcap", "new")});
    // Neither through the link nor into the folder held since the start,
    // which the path the analyser would be given no longer leads to.
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, uploadDocument("Error for upload destination path"));
    EXPECT_TRUE(fs::is_empty(moved));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(runs().empty());
}

TEST_F(UploadRoutesTest, FailedUploadsLeaveNoFileAndStartNothing) {
    // A folder where the file would go: it can be neither replaced nor
    // opened.
    ASSERT_TRUE(createDirectories(analyzedFolder() + "/taken.pcap/inside"));
    const HttpAnswer unopened = upload({jsonField(), fileField("taken.pcap")});
    EXPECT_EQ(unopened.status, 500);
    EXPECT_EQ(unopened.body, uploadDocument("Error writing upload file"));
    EXPECT_TRUE(fs::is_directory(analyzedFolder() + "/taken.pcap/inside"));

    // Writes beyond the file-size limit fail (as root too).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{4 << 20, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const HttpAnswer unwritten = upload({jsonField(), fileField("huge.pcap", std::string(6 << 20, 'x'))});
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(unwritten.status, 500);
    EXPECT_EQ(unwritten.body, uploadDocument("Error writing upload file"));

    // The analysed-captures folder is gone.
    fs::remove_all(analyzedFolder());
    const HttpAnswer nowhere = upload({jsonField(), fileField("nowhere.pcap")});
    EXPECT_EQ(nowhere.status, 500);
    EXPECT_EQ(nowhere.body, uploadDocument("Error for upload destination path"));

    createDirectories(analyzedFolder());
    EXPECT_TRUE(storedFiles().empty());
    EXPECT_TRUE(runs().empty());
    EXPECT_FALSE(HttpServer::instance().session().isActive());
}

}  // namespace
}  // namespace corvane::testing
