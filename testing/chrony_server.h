#pragma once

// A private chronyd serving its own clock on 127.0.0.1 at a free port, for
// tests of SNTP clients. It never touches the system clock (-x) and has no
// command socket; it ends with the object.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace nerivo::testing {

class ChronyServer {
public:
    // Whether chronyd is installed (scripts/setup-deps installs chrony).
    static bool available();
    static const char* path();

    ChronyServer();
    ~ChronyServer();
    ChronyServer(const ChronyServer&) = delete;
    ChronyServer& operator=(const ChronyServer&) = delete;

    // Asks until the server answers; false when it ends or stays silent.
    bool waitUntilServing(uint32_t& seconds, uint32_t& nanoseconds);
    bool waitUntilServing();

    std::string output() const;
    const std::string& port() const { return port_; }
    // "127.0.0.1:<port>", as NTP server settings name it.
    std::string address() const { return "127.0.0.1:" + port_; }

private:
    std::string folder_;
    std::string port_;
    pid_t pid_ = -1;
};

}  // namespace nerivo::testing
