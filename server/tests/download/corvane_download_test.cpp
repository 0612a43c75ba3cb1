// GET "/getCapture" on the built program: its row answers downloads from
// the configured captures root, and a tshark that cannot be started gives
// the capture filter's error page instead of a broken download.

#include "corvane_process.h"
#include "download_fixture.h"
#include "emulator_process.h"
#include "index/database_settings.h"

#include <signal.h>

#include <cstdlib>

namespace corvane::testing {
namespace {

using capture_test::ethernetFrame;

TEST(CorvaneDownload, TheProgramStreamsDownloadsAndRefusesAFilterWithoutTshark) {
    nerivo::testing::EmulatorProcess emulator;
    CorvaneFolders folders;
    const std::string captures = folders.path("Ambrel");
    const std::string database = folders.path("ambrel-cv.db");
    const std::string port = std::to_string(freePort());
    std::filesystem::copy_file(CORVANE_RULES_FILE, folders.install() + "/grafana_to_tshark.yaml");
    // Set for the program only: this process keeps its own tshark.
    ::setenv("CORVANE_TSHARK", folders.path("no-such-tshark").c_str(), 1);
    CorvaneProcess server(folders, {"--mode", "daemon", "--port", port, "--captures", captures, "--database",
                                    database});
    ::unsetenv("CORVANE_TSHARK");
    ASSERT_TRUE(server.waitForLog("Server running")) << server.output();

    TempFolder sources;
    const std::string file = captures + "/captures/a.pcapng";
    std::filesystem::copy_file(capture_test::text2pcap(sources, "a.pcapng",
                                                       {{"1500000001.000000000", ethernetFrame(60, 1)},
                                                        {"1500000002.000000000", ethernetFrame(70, 2)}}),
                               file);
    setDatabasePath(database);
    {
        AmbrelDatabase index;
        ASSERT_EQ(index.insertCapture(CaptureRecord(file, "eth0", "ambrel-0", 1500000001000000000ull,
                                                    1500000002000000000ull, 2)),
                  0u);
    }
    setDatabasePath(kDefaultDatabasePath);

    const std::string url = "http://127.0.0.1:" + port + "/getCapture?from=1500000000000&to=1500000060000";
    const HttpAnswer direct = nerivo::testing::httpGet(url);
    ASSERT_EQ(direct.status, 200) << direct.error;
    EXPECT_EQ(direct.headers.at("content-disposition"),
              "attachment; filename=capture_1500000000.000000000_1500000060.000000000.pcapng");
    EXPECT_EQ(direct.body.size(), 92u + 92 + 104);  // the header and two packet blocks

    const HttpAnswer filtered = nerivo::testing::httpGet(url + "&var-Filters=PROTOCOL%7C%3D%7C17");
    EXPECT_EQ(filtered.status, 500);
    EXPECT_EQ(filtered.body, "<html><body>Error : Unable to start the capture filter</body></html>");
    EXPECT_EQ(filtered.headers.count("content-disposition"), 0u);

    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(), 0);
}

}  // namespace
}  // namespace corvane::testing
