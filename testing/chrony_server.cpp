/*
 * Writes a configuration into a fresh temporary folder, starts chronyd on it with a port picked
 * beforehand, and polls that port with SNTP queries until it answers. The folder also holds the
 * pid file, drift file and output, and goes with the object. A start that fails does not throw
 * from the constructor but shows up as waitUntilServing() returning false.
 */
#include "chrony_server.h"

#include "platform/unique_fd.h"
#include "sntp_client.h"
#include "tied_child.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace nerivo::testing {

namespace {

// The port is left at 0 for bind, which makes the kernel choose a free one; getsockname then reads
// it back.
std::string freeUdpPort() {
    platform::UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    socklen_t size = sizeof local;
    if (!probe || ::bind(probe.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        throw std::runtime_error("no free UDP port on 127.0.0.1");
    }
    return std::to_string(ntohs(local.sin_port));
}

}  // namespace

const char* ChronyServer::path() { return CHRONYD_PATH; }

bool ChronyServer::available() { return ::access(CHRONYD_PATH, X_OK) == 0; }

ChronyServer::ChronyServer() : port_(freeUdpPort()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "nerivo-chrony-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    folder_ = pattern;
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before chronyd reads it. "local stratum 8" lets chronyd serve time although
    // it has no source of its own.
    std::ofstream(folder_ + "/chrony.conf") << "port " << port_ << "\n"
                                            << "bindaddress 127.0.0.1\n"
                                               "local stratum 8\n"
                                               "allow 127.0.0.1\n"
                                               "cmdport 0\n"
                                               "bindcmdaddress /\n"
                                               "pidfile "
                                            << folder_ << "/chronyd.pid\n"
                                            << "driftfile " << folder_ << "/drift\n";
    std::string config = folder_ + "/chrony.conf";
    std::string output = folder_ + "/chronyd.out";
    std::vector<std::string> arguments = {CHRONYD_PATH, "-x", "-d", "-f", config};
    // As root, chronyd would otherwise switch to its default user, which has no access to the
    // private folder mkdtemp made. Without root, -U lifts its demand to be started as root.
    if (::geteuid() == 0) {
        arguments.insert(arguments.end(), {"-u", "root"});
    } else {
        arguments.push_back("-U");
    }
    TiedChildSetup setup;
    setup.outputPath = output;
    try {
        pid_ = spawnTiedChild(arguments, {}, setup);
    } catch (const std::runtime_error&) {
        // Keeps the destructor from signalling and makes waitUntilServing() return at once.
        pid_ = -1;
    }
}

ChronyServer::~ChronyServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool ChronyServer::waitUntilServing(uint32_t& seconds, uint32_t& nanoseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        // An early exit ends the wait without using up the 15 seconds. This also reaps the child,
        // so pid_ is cleared to keep the destructor from signalling it.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        if (sntpGetTimeFrom("127.0.0.1", port_, seconds, nanoseconds) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool ChronyServer::waitUntilServing() {
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
    return waitUntilServing(seconds, nanoseconds);
}

// Can be read while chronyd runs; gives an empty string if the file cannot be opened.
std::string ChronyServer::output() const {
    std::ifstream in(folder_ + "/chronyd.out", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace nerivo::testing
