#pragma once

// Runs a private nerivo-emulator for a test: its own socket folder, so tests
// run in parallel; the process ends with the object.

#include "child_process.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace nerivo::testing {

class EmulatorProcess {
public:
    // Starts the emulator with these extra arguments and points this
    // process's NERIVO_CONTROL_DEVICE at it. Throws std::runtime_error when it
    // does not come up.
    explicit EmulatorProcess(std::vector<std::string> arguments = {});
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    const std::string& socketPath() const { return socketPath_; }
    const std::string& folder() const { return folder_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }

    // Sends a control command; throws std::runtime_error when it answers
    // {"ok": false}.
    nlohmann::json control(const nlohmann::json& command) const;

    // Requests logged since the last mark() (or since start), as JSON objects
    // {seq, code, id, input (hex), capacity, failed, returned}.
    nlohmann::json requests() const;
    // Requests of one code since the last mark().
    nlohmann::json requests(uint32_t code) const;
    void mark();

    // Stops the emulator now (SIGTERM, then SIGKILL).
    void stop();

private:
    std::string folder_;
    std::string socketPath_;
    std::string controlPath_;
    std::optional<ChildProcess> process_;
    uint64_t since_ = 0;
};

// Hex text of bytes, as the request log writes it.
std::string hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> unhex(const std::string& text);

}  // namespace nerivo::testing
