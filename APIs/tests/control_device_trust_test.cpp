// Only a driver of our own user (or root) is believed: a peer that answers
// every request, run as another user or behind a folder others control,
// must make requests fail as if there were no control device.

#include "child_process.h"
#include "emulator_process.h"
#include "eventually.h"
#include "platform/socket_io.h"
#include "request_codes.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using nerivo::testing::ChildProcess;
using nerivo::testing::eventually;
using namespace nerivo::detail;

namespace {

constexpr uid_t kOtherUser = 65534;

// A private copy of the answering peer that any user may run, wherever the
// build folder lies.
class PeerTest : public ::testing::Test {
protected:
    std::string folder;
    std::string peerProgram;
    std::optional<ChildProcess> peer;
    std::optional<std::string> savedRuntimeDir;

    void SetUp() override {
        char pattern[] = "/tmp/nerivo-trust-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ::chmod(folder.c_str(), 0755);
        peerProgram = folder + "/socket_peer";
        std::filesystem::copy_file(NERIVO_SOCKET_PEER_PATH, peerProgram);
        ::chmod(peerProgram.c_str(), 0755);
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            savedRuntimeDir = runtime;
        }
    }

    void TearDown() override {
        peer.reset();
        if (savedRuntimeDir) {
            ::setenv("XDG_RUNTIME_DIR", savedRuntimeDir->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        std::filesystem::remove_all(folder);
    }

    // Starts the peer on path, as root or (through setpriv) as another user,
    // and waits until it accepts: its socket file appears at bind, before it
    // listens, and a connection in between is refused.
    void startPeer(const std::string& path, std::optional<uid_t> asUser = std::nullopt) {
        std::vector<std::string> argv;
        if (asUser) {
            const std::string id = std::to_string(*asUser);
            argv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
        }
        argv.insert(argv.end(), {peerProgram, "answer", path});
        peer.emplace(argv);
        ASSERT_TRUE(eventually([&] { return static_cast<bool>(nerivo::platform::connectUnixSocket(path)); },
                               std::chrono::seconds(30)))
            << "the peer did not come up";
    }

    static int32_t readVersions() {
        uint8_t reply[12] = {};
        return sendControlRequest(1, code::ReadVersions, nullptr, 0, reply, sizeof reply);
    }
};

TEST_F(PeerTest, APeerOfAnotherUserIsRefused) {
    struct Case {
        const char* what;
        std::optional<uid_t> user;
        int32_t expected;
    };
    const Case cases[] = {
        {"our own user", std::nullopt, 12},
        {"another user", kOtherUser, kTransportCannotOpen},
    };
    for (const Case& c : cases) {
        const std::string sockets = folder + "/" + c.what;
        ASSERT_EQ(::mkdir(sockets.c_str(), 0700), 0);
        ASSERT_EQ(::chown(sockets.c_str(), c.user.value_or(0), c.user.value_or(0)), 0);
        const std::string path = sockets + "/VX8Control";
        ::setenv("NERIVO_CONTROL_DEVICE", path.c_str(), 1);
        startPeer(path, c.user);
        EXPECT_EQ(readVersions(), c.expected) << c.what;
        EXPECT_TRUE(enumerateDeviceIds().empty() == (c.expected < 0)) << c.what;
        peer.reset();
    }
}

// The library keeps its connection between requests. When the driver behind
// the path goes and another comes, the next request is made on a new
// connection, transparently, and its peer is checked like the first.
TEST_F(PeerTest, AKeptConnectionIsMadeAgainAndCheckedWhenTheDriverChanges) {
    const std::string link = folder + "/VX8Control";
    auto pointAt = [&](const std::string& socket) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(socket, link);
        ::setenv("NERIVO_CONTROL_DEVICE", link.c_str(), 1);
    };
    auto first = std::make_unique<nerivo::testing::EmulatorProcess>();
    pointAt(first->socketPath());
    ASSERT_EQ(readVersions(), 12);
    ASSERT_EQ(readVersions(), 12);

    first.reset();
    nerivo::testing::EmulatorProcess second;
    pointAt(second.socketPath());
    EXPECT_EQ(readVersions(), 12);
    EXPECT_EQ(second.requests(code::ReadVersions).size(), 1u);

    const std::string theirs = folder + "/theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    startPeer(theirs + "/VX8Control", kOtherUser);
    second.stop();
    pointAt(theirs + "/VX8Control");
    EXPECT_EQ(readVersions(), kTransportCannotOpen);
}

TEST_F(PeerTest, TheDefaultFolderMustBeOursAndClosedToOthers) {
    // The default place: $XDG_RUNTIME_DIR/nerivo/VX8Control.
    ::unsetenv("NERIVO_CONTROL_DEVICE");
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    const std::string sockets = folder + "/nerivo";
    ASSERT_EQ(::mkdir(sockets.c_str(), 0700), 0);
    startPeer(sockets + "/VX8Control");
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        int32_t expected;
    };
    const Case cases[] = {
        {"ours and private", 0, 0700, 12},
        {"ours, readable by all", 0, 0755, 12},
        {"another user's", kOtherUser, 0700, kTransportCannotOpen},
        {"writable by the group", 0, 0770, kTransportCannotOpen},
        {"writable by all", 0, 0777, kTransportCannotOpen},
        {"writable by all, sticky", 0, 01777, kTransportCannotOpen},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chown(sockets.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(sockets.c_str(), c.mode), 0);
        EXPECT_EQ(readVersions(), c.expected) << c.what;
    }
}

}  // namespace
