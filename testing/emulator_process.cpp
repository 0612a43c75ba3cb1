#include "emulator_process.h"

#include "platform/socket_io.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nerivo::testing {

namespace {

std::string sendLine(const std::string& path, const std::string& line) {
    platform::UniqueFd fd = platform::connectUnixSocket(path);
    if (!fd) {
        throw std::runtime_error("emulator control socket not reachable: " + path);
    }
    std::string text = line + "\n";
    if (!platform::writeAll(fd.get(), text.data(), text.size())) {
        throw std::runtime_error("cannot write to the emulator's control socket");
    }
    std::string answer;
    char c;
    while (platform::readAll(fd.get(), &c, 1) && c != '\n') {
        answer += c;
    }
    return answer;
}

bool exited(pid_t pid, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    do {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace

EmulatorProcess::EmulatorProcess(std::vector<std::string> arguments) {
    char pattern[] = "/tmp/nerivo-test-XXXXXX";
    if (!::mkdtemp(pattern)) {
        throw std::runtime_error("mkdtemp failed");
    }
    folder_ = pattern;
    socketPath_ = folder_ + "/dev/VX8Control";
    controlPath_ = folder_ + "/control";

    std::vector<std::string> argv = {NERIVO_EMULATOR_PATH, "--socket", socketPath_, "--control", controlPath_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (auto& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    if (::posix_spawn(&pid_, raw[0], nullptr, nullptr, raw.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + std::string(NERIVO_EMULATOR_PATH));
    }
    ::setenv("NERIVO_CONTROL_DEVICE", socketPath_.c_str(), 1);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            if (nlohmann::json::parse(sendLine(controlPath_, R"({"cmd":"ping"})")).value("ok", false)) {
                return;
            }
        } catch (const std::exception&) {
        }
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the emulator exited at start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    throw std::runtime_error("the emulator did not come up");
}

EmulatorProcess::~EmulatorProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void EmulatorProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!exited(pid_, std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        exited(pid_, std::chrono::seconds(5));
    }
    pid_ = -1;
}

nlohmann::json EmulatorProcess::control(const nlohmann::json& command) const {
    nlohmann::json answer = nlohmann::json::parse(sendLine(controlPath_, command.dump()));
    if (!answer.value("ok", false)) {
        throw std::runtime_error("emulator refused " + command.dump() + ": " + answer.value("error", ""));
    }
    return answer;
}

nlohmann::json EmulatorProcess::requests() const {
    return control({{"cmd", "log"}, {"since", since_}})["entries"];
}

nlohmann::json EmulatorProcess::requests(uint32_t code) const {
    nlohmann::json selected = nlohmann::json::array();
    for (const auto& entry : requests()) {
        if (entry["code"].get<uint32_t>() == code) {
            selected.push_back(entry);
        }
    }
    return selected;
}

void EmulatorProcess::mark() { since_ = control({{"cmd", "log"}, {"since", UINT64_MAX}})["next"].get<uint64_t>(); }

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace nerivo::testing
