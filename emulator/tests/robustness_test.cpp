// The emulator keeps serving through bad input, and refuses a bad devices
// file with a clear message.

#include "emulator_process.h"

#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

extern char** environ;

namespace {

using nerivo::testing::EmulatorProcess;

// One request as the library sends it; the reply's status, or -1 when the
// connection broke.
int roundTrip(const std::string& socket, uint32_t code, const std::vector<uint8_t>& input, uint32_t capacity) {
    nerivo::platform::UniqueFd fd = nerivo::platform::connectUnixSocket(socket);
    if (!fd) {
        return -1;
    }
    nerivo::platform::RequestHeader header{nerivo::platform::kRequestMagic, code,
                                           static_cast<uint32_t>(input.size()), capacity, 42};
    if (!nerivo::platform::writeAll(fd.get(), &header, sizeof header, input.data(), input.size())) {
        return -1;
    }
    nerivo::platform::ReplyHeader reply;
    if (!nerivo::platform::readAll(fd.get(), &reply, sizeof reply)) {
        return -1;
    }
    return static_cast<int>(reply.status);
}

TEST(EmulatorRobustness, MalformedFramesCloseOnlyTheirConnection) {
    EmulatorProcess emulator;
    const std::vector<uint8_t> readSettingsOfDevice1 = {1, 0, 0, 0};
    ASSERT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, readSettingsOfDevice1, 32), 0);

    {
        // A wrong magic number.
        nerivo::platform::UniqueFd fd = nerivo::platform::connectUnixSocket(emulator.socketPath());
        const char garbage[32] = "this is not a request frame....";
        ASSERT_TRUE(nerivo::platform::writeAll(fd.get(), garbage, sizeof garbage));
        char byte;
        EXPECT_FALSE(nerivo::platform::readAll(fd.get(), &byte, 1));
    }
    {
        // A frame that announces more input than any frame may carry.
        nerivo::platform::UniqueFd fd = nerivo::platform::connectUnixSocket(emulator.socketPath());
        nerivo::platform::RequestHeader header{nerivo::platform::kRequestMagic, 0xCB20200C, 0xFFFFFFFF, 32, 1};
        ASSERT_TRUE(nerivo::platform::writeAll(fd.get(), &header, sizeof header));
        char byte;
        EXPECT_FALSE(nerivo::platform::readAll(fd.get(), &byte, 1));
    }
    {
        // A frame cut short.
        nerivo::platform::UniqueFd fd = nerivo::platform::connectUnixSocket(emulator.socketPath());
        nerivo::platform::RequestHeader header{nerivo::platform::kRequestMagic, 0xCB20200C, 100, 32, 1};
        ASSERT_TRUE(nerivo::platform::writeAll(fd.get(), &header, sizeof header));
    }
    EXPECT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, readSettingsOfDevice1, 32), 0);
    // Well-formed but wrong for the table: failed, not dropped.
    EXPECT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, {1, 0}, 32), 1);
    EXPECT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, readSettingsOfDevice1, 31), 1);
}

// Runs the emulator with a devices file; its exit status and standard error.
std::pair<int, std::string> runWithDevicesFile(const std::string& content) {
    char folder[] = "/tmp/nerivo-devices-XXXXXX";
    EXPECT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/devices.json";
    const std::string errors = std::string(folder) + "/stderr.txt";
    std::ofstream(file) << content;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string socket = std::string(folder) + "/dev/VX8Control";
    std::vector<std::string> argv = {NERIVO_EMULATOR_PATH, "--socket", socket, "--devices", file};
    std::vector<char*> raw;
    for (auto& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(errors);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    std::remove(errors.c_str());
    ::rmdir(folder);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(EmulatorRobustness, BadDevicesFilesAreRefusedClearly) {
    const std::pair<const char*, const char*> cases[] = {
        {"{not json", "is not valid JSON"},
        {R"({"machines": []})", R"(expected {"devices": [...]})"},
        {R"({"devices": [{"model": "0x4D", "mac": "nonsense"}]})", "device 0: mac"},
        {R"({"devices": [{"colour": "red"}]})", "device 0: colour: unknown key"},
    };
    for (auto [content, message] : cases) {
        auto [status, errors] = runWithDevicesFile(content);
        EXPECT_NE(status, 0) << content;
        EXPECT_NE(errors.find(message), std::string::npos) << errors;
    }
}

}  // namespace
