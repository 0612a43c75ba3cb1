/*
 * Runs the emulator in a temporary folder and talks to it over a control socket, one JSON line per
 * command and one per answer. The constructor returns only after a ping was answered, and it sets
 * NERIVO_CONTROL_DEVICE in the test's own environment, so the newest object decides its value.
 * mark() moves the point in the emulator's log from which requests() reads, letting a test look
 * only at what came after it.
 */
#include "emulator_process.h"

#include "platform/socket_io.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace nerivo::testing {

namespace {

// Opens a new connection for each command. The answer is read byte by byte up to the newline; if
// the connection ends earlier, the part received so far is returned, and parsing it is left to the
// caller.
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
    process_.emplace(std::move(argv));
    ::setenv("NERIVO_CONTROL_DEVICE", socketPath_.c_str(), 1);

    // Only a guard against a hang: a loaded machine, sanitized, starts slowly.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Until the emulator listens, sendLine() throws; that, like an unreadable answer, only
        // means trying again.
        try {
            if (nlohmann::json::parse(sendLine(controlPath_, R"({"cmd":"ping"})")).value("ok", false)) {
                return;
            }
        } catch (const std::exception&) {
        }
        // A zero wait just checks whether the process has ended, so a failed start is reported
        // without waiting for the deadline.
        if (process_->waitForExit(std::chrono::milliseconds(0))) {
            throw std::runtime_error("the emulator exited at start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    throw std::runtime_error("the emulator did not come up");
}

EmulatorProcess::~EmulatorProcess() {
    // The process is stopped before its folder is removed, so it cannot create files there during
    // the removal.
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void EmulatorProcess::stop() {
    if (process_) {
        process_->stop();
    }
}

// Returns the whole answer, and throws unless it holds "ok": true.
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

// Filters here, after fetching all entries since the last mark(); the result is an empty array,
// not null, when none match.
nlohmann::json EmulatorProcess::requests(uint32_t code) const {
    nlohmann::json selected = nlohmann::json::array();
    for (const auto& entry : requests()) {
        if (entry["code"].get<uint32_t>() == code) {
            selected.push_back(entry);
        }
    }
    return selected;
}

// Takes over the log's "next" position, which later requests() calls send as "since".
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

// Reads two digits per byte: "0aff" gives 10 and 255. A single digit left at the end is ignored,
// and a pair that does not start as a number makes std::stoul throw.
std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace nerivo::testing
