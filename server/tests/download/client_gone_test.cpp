// A client that goes away in the middle of a download: the reply is
// released, the feeder joined, tshark ended and reaped, the download's
// threads gone and every descriptor it opened closed again, download after
// download.

#include "capture_files/byte_fixtures.h"
#include "download/filter_slots.h"
#include "download_fixture.h"
#include "eventually.h"
#include "http/raw_connection.h"
#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace corvane::testing {
namespace {

using byte_fixtures::Bytes;
using byte_fixtures::put16;
using byte_fixtures::put32;

constexpr uint64_t kFirstSecond = 1650000000;
constexpr size_t kPackets = 48000;  // about 68 MB, far beyond what loopback buffers hold

// A nanosecond pcap file of kPackets frames of 1400 bytes, one every 10 ms.
void writeLargeCapture(const std::string& path) {
    Bytes bytes;
    put32(bytes, 0xA1B23C4D);
    put16(bytes, 2);
    put16(bytes, 4);
    put32(bytes, 0);
    put32(bytes, 0);
    put32(bytes, 65535);
    put32(bytes, 1);
    for (size_t i = 0; i < kPackets; ++i) {
        const std::vector<uint8_t> frame = capture_test::ethernetFrame(1400, static_cast<uint8_t>(i));
        put32(bytes, static_cast<uint32_t>(kFirstSecond + i / 100));
        put32(bytes, static_cast<uint32_t>(i % 100 * 10000000));
        put32(bytes, static_cast<uint32_t>(frame.size()));
        put32(bytes, static_cast<uint32_t>(frame.size()));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

size_t entriesOf(const char* path) {
    size_t count = 0;
    DIR* folder = ::opendir(path);
    while (const dirent* entry = ::readdir(folder)) {
        count += entry->d_name[0] != '.';
    }
    ::closedir(folder);
    return count;
}

size_t openDescriptors() { return entriesOf("/proc/self/fd") - 1; }  // the listing's own

size_t threads() { return entriesOf("/proc/self/task"); }

// Children of this process, running or not yet reaped.
size_t childProcesses() {
    size_t count = 0;
    DIR* folder = ::opendir("/proc");
    if (folder == nullptr) {
        ADD_FAILURE() << "cannot list /proc";
        return 0;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
            continue;
        }
        // Other processes of a busy machine come and go while the table is
        // read: one that ended between the listing and the read fails it
        // (ESRCH), which a stream would throw for.
        const nerivo::platform::UniqueFd file(::open((std::string("/proc/") + entry->d_name + "/stat").c_str(),
                                                     O_RDONLY | O_CLOEXEC));
        char buffer[512];
        const ssize_t got = file ? ::read(file.get(), buffer, sizeof buffer - 1) : -1;
        if (got <= 0) {
            continue;
        }
        const std::string text(buffer, static_cast<size_t>(got));
        const size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        long parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == ::getpid()) {
            ++count;
        }
    }
    ::closedir(folder);
    return count;
}

class ClientGoneTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        const std::string path = root() + "/large.pcap";
        writeLargeCapture(path);
        index(path, kFirstSecond * 1000000000ull, (kFirstSecond + kPackets / 100) * 1000000000ull);
    }

    // Asks for the whole file, takes some of the body and hangs up.
    void downloadAndHangUp(const std::string& extra) const {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(client, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const std::string request = "GET /getCapture?from=" + std::to_string(kFirstSecond * 1000) +
                                    "&to=" + std::to_string((kFirstSecond + kPackets / 100) * 1000) + extra +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        size_t received = 0;
        char buffer[65536];
        while (received < 512 * 1024) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            received += static_cast<size_t>(got);
        }
        ::close(client);
        EXPECT_GE(received, 512u * 1024) << "the download ended before the client went away";
    }

    void expectNothingLeftAfterHangUps(const std::string& extra, int rounds) const {
        const size_t descriptors = openDescriptors();
        const size_t threadsBefore = threads();
        for (int round = 0; round < rounds; ++round) {
            downloadAndHangUp(extra);
            // Generous: on a loaded machine the daemon may notice the hang-up
            // late, and a tshark that ignores SIGTERM is killed only later.
            constexpr auto kWait = std::chrono::seconds(60);
            EXPECT_TRUE(nerivo::testing::eventually([] { return childProcesses() == 0; }, kWait)) << "round " << round;
            EXPECT_TRUE(nerivo::testing::eventually([&] { return threads() == threadsBefore; }, kWait))
                << "round " << round << ": " << threads() << " threads, " << threadsBefore << " before";
            EXPECT_TRUE(nerivo::testing::eventually([&] { return openDescriptors() == descriptors; }, kWait))
                << "round " << round << ": " << openDescriptors() << " descriptors, " << descriptors << " before";
        }
    }
};

TEST_F(ClientGoneTest, DirectDownloadsLeaveNothingOpen) { expectNothingLeftAfterHangUps("", 20); }

TEST_F(ClientGoneTest, FilteredDownloadsLeaveNoTsharkAndNothingOpen) {
    expectNothingLeftAfterHangUps("&var-Filters=DISPLAY_FILTER%7C%3D%7Cframe", 8);
}

// A slow reader keeps its tshark running: past the limit a filtered download
// is refused before anything is started, until one ends.
TEST_F(ClientGoneTest, FilteredDownloadsBeyondTheLimitAreRefusedUntilOneEnds) {
    struct LimitOfOne {
        const unsigned previous = filteredDownloadLimit();
        LimitOfOne() { setFilteredDownloadLimit(1); }
        ~LimitOfOne() { setFilteredDownloadLimit(previous); }
    } const limit;
    const std::string filtered = "from=" + std::to_string(kFirstSecond * 1000) +
                                 "&to=" + std::to_string((kFirstSecond + 1) * 1000) +
                                 "&var-Filters=DISPLAY_FILTER%7C%3D%7Cframe";
    auto reader = std::make_unique<RawConnection>(port_, "127.0.0.1", 4096);
    ASSERT_TRUE(reader->send("GET /getCapture?from=" + std::to_string(kFirstSecond * 1000) +
                             "&to=" + std::to_string((kFirstSecond + kPackets / 100) * 1000) +
                             "&var-Filters=DISPLAY_FILTER%7C%3D%7Cframe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(reader->readUntilContains("200 OK"));

    const HttpAnswer refused = download(filtered);
    EXPECT_EQ(refused.status, 503) << refused.error;
    EXPECT_NE(refused.body.find("Too many filtered downloads are running"), std::string::npos) << refused.body;
    EXPECT_EQ(refused.headers.count("retry-after"), 1u);

    reader.reset();
    EXPECT_TRUE(nerivo::testing::eventually([&] { return download(filtered).status == 200; }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace corvane::testing
