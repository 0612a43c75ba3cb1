// The emulator keeps serving through bad input, and refuses a bad devices
// file with a clear message.

#include "emulator_process.h"
#include "raw_request.h"

#include "platform/control_device_protocol.h"
#include "platform/socket_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

// Checks from outside how the emulator process takes input it cannot use. The socket tests each
// start their own EmulatorProcess, send raw frames, then read a reply status or the end of the
// stream; status 1 means failed but answered, while an ended stream means the connection was
// closed. The two tests of the command line spawn the program directly, send one of its output
// streams to a file in a temporary folder, and read that file once waitpid has returned. Both pass
// on environ, which POSIX leaves to the program to declare, so the child inherits this
// environment.
extern char** environ;

namespace {

using nerivo::testing::EmulatorProcess;

// Keeps just the status. A connection that broke gives -1, so expecting 1 proves that the emulator
// answered and did not simply hang up.
int roundTrip(const std::string& socket, uint32_t code, const std::vector<uint8_t>& input, uint32_t capacity) {
    return nerivo::testing::roundTrip(socket, code, input, capacity).status;
}

TEST(EmulatorRobustness, MalformedFramesCloseOnlyTheirConnection) {
    EmulatorProcess emulator;
    const std::vector<uint8_t> readSettingsOfDevice1 = {1, 0, 0, 0};
    // The baseline: the same request is repeated after the broken frames, and its success there
    // means something only if it works here.
    ASSERT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, readSettingsOfDevice1, 32), 0);

    {
        // A wrong magic number.
        nerivo::platform::UniqueFd fd = nerivo::platform::connectUnixSocket(emulator.socketPath());
        // 31 characters and the terminating NUL fill the array exactly.
        const char garbage[32] = "this is not a request frame....";
        ASSERT_TRUE(nerivo::platform::writeAll(fd.get(), garbage, sizeof garbage));
        char byte;
        // Blocks until the emulator closes the connection. Even one byte of an error reply would
        // make the read succeed and fail the test.
        EXPECT_FALSE(nerivo::platform::readAll(fd.get(), &byte, 1));
    }
    {
        // A frame that announces more input than any frame may carry.
        nerivo::platform::UniqueFd fd = nerivo::platform::connectUnixSocket(emulator.socketPath());
        // None of the announced input is sent, so the close cannot depend on its arrival.
        nerivo::platform::RequestHeader header{nerivo::platform::kRequestMagic, 0xCB20200C, 0xFFFFFFFF, 32, 1};
        ASSERT_TRUE(nerivo::platform::writeAll(fd.get(), &header, sizeof header));
        char byte;
        EXPECT_FALSE(nerivo::platform::readAll(fd.get(), &byte, 1));
    }
    {
        // A frame cut short.
        nerivo::platform::UniqueFd fd = nerivo::platform::connectUnixSocket(emulator.socketPath());
        // Announces 100 bytes of input and sends none; the connection then ends with this block,
        // in the middle of the frame.
        nerivo::platform::RequestHeader header{nerivo::platform::kRequestMagic, 0xCB20200C, 100, 32, 1};
        ASSERT_TRUE(nerivo::platform::writeAll(fd.get(), &header, sizeof header));
    }
    EXPECT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, readSettingsOfDevice1, 32), 0);
    // Well-formed but wrong for the table: failed, not dropped.
    EXPECT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, {1, 0}, 32), 1);
    // One byte less than the 32 that the successful request offers.
    EXPECT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, readSettingsOfDevice1, 31), 1);
}

// Runs the emulator with a devices file; its exit status and standard error.
std::pair<int, std::string> runWithDevicesFile(const std::string& content) {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/nerivo-devices-XXXXXX";
    EXPECT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/devices.json";
    const std::string errors = std::string(folder) + "/stderr.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program starts to read it.
    std::ofstream(file) << content;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is opened in the child alone; the test's own standard error stays as it is.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string socket = std::string(folder) + "/dev/VX8Control";
    std::vector<std::string> argv = {NERIVO_EMULATOR_PATH, "--socket", socket, "--devices", file};
    std::vector<char*> raw;
    for (auto& argument : argv) {
        // Points into the strings of argv, which must stay alive and unchanged until the spawn.
        raw.push_back(argument.data());
    }
    // The argument list ends at a null pointer, not at a count.
    raw.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns the error number itself instead of setting errno.
    EXPECT_EQ(::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The wait has no time limit, so the content must be something that makes the program exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(errors);
    // Without the extra parentheses around the first argument this would declare a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    std::remove(errors.c_str());
    ::rmdir(folder);
    // A program ended by a signal gives -1, which no exit status from 0 to 255 can equal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A client may keep its connection: requests answered or failed follow one
// another on it, and a malformed one still closes it.
TEST(EmulatorRobustness, AConnectionCarriesOneRequestAfterAnother) {
    EmulatorProcess emulator;
    nerivo::platform::UniqueFd fd = nerivo::platform::connectUnixSocket(emulator.socketPath());
    ASSERT_TRUE(fd);
    // Reads the whole reply before returning, so the next header starts on a frame boundary of the
    // shared connection.
    auto request = [&](const std::vector<uint8_t>& input) {
        nerivo::platform::RequestHeader header{nerivo::platform::kRequestMagic, 0xCB20200C,
                                               static_cast<uint32_t>(input.size()), 32, 1};
        EXPECT_TRUE(nerivo::platform::writeAll(fd.get(), &header, sizeof header, input.data(), input.size()));
        return nerivo::testing::readReply(fd.get()).status;
    };
    const std::vector<uint8_t> device1 = {1, 0, 0, 0};
    EXPECT_EQ(request(device1), 0);
    // Two bytes are too few for the four-byte device id. The request after it shows that the
    // failure left the connection open.
    EXPECT_EQ(request({1, 0}), 1);
    EXPECT_EQ(request(device1), 0);
    // The failed request is logged as well, hence three and not two.
    EXPECT_EQ(emulator.requests(0xCB20200C).size(), 3u);

    const char garbage[32] = "this is not a request frame....";
    ASSERT_TRUE(nerivo::platform::writeAll(fd.get(), garbage, sizeof garbage));
    char byte;
    EXPECT_FALSE(nerivo::platform::readAll(fd.get(), &byte, 1));
}

// The "cut" fault stands for a device side that ends a connection after it
// ran the request: the request is logged as run, exactly the asked part of
// the reply frame arrives, then the end of the connection.
TEST(EmulatorRobustness, ACutReplyEndsItsConnectionAfterTheRequestRan) {
    EmulatorProcess emulator;
    for (const uint32_t replyBytes : {0u, 8u, 16u, 40u}) {
        // Set again in each round, as one cut request uses it up.
        emulator.control({{"cmd", "fault"}, {"id", 1}, {"code", 0xCB20200C}, {"kind", "cut"}, {"size", replyBytes}});
        emulator.mark();
        nerivo::platform::UniqueFd fd =
            nerivo::testing::sendRequest(emulator.socketPath(), 0xCB20200C, {1, 0, 0, 0}, 32);
        ASSERT_TRUE(fd);
        // Larger than the longest cut of 40 bytes, so surplus bytes would show in the total.
        std::vector<uint8_t> received(64);
        size_t total = 0;
        while (true) {
            // Returns 0 at the end of the stream and a negative value on an error. Either ends the
            // loop, since the test judges the number of bytes alone.
            const ssize_t got = ::recv(fd.get(), received.data() + total, received.size() - total, 0);
            if (got <= 0) {
                break;
            }
            total += static_cast<size_t>(got);
        }
        EXPECT_EQ(total, replyBytes);
        const auto log = emulator.requests(0xCB20200C);
        ASSERT_EQ(log.size(), 1u) << replyBytes;
        EXPECT_EQ(log[0]["failed"], false);
    }
    // The last cut is used up too, so the same request completes again.
    EXPECT_EQ(roundTrip(emulator.socketPath(), 0xCB20200C, {1, 0, 0, 0}, 32), 0);
}

TEST(EmulatorRobustness, BadDevicesFilesAreRefusedClearly) {
    const std::pair<const char*, const char*> cases[] = {
        {"{not json", "is not valid JSON"},
        {R"({"machines": []})", R"(expected {"devices": [...]})"},
        {R"({"devices": [{"model": "0x4D", "mac": "nonsense"}]})", "device 0: mac"},
        {R"({"devices": [{"colour": "red"}]})", "device 0: colour: unknown key"},
        {"{\"devices\": [\n  {\"id\": 1e999}]}", "is not valid JSON at line 2, column"},
    };
    for (auto [content, message] : cases) {
        auto [status, errors] = runWithDevicesFile(content);
        EXPECT_NE(status, 0) << content;
        // A nonzero exit alone would also fit a crash; the message shows that the file was refused
        // for the expected reason.
        EXPECT_NE(errors.find(message), std::string::npos) << errors;
    }
}

TEST(EmulatorRobustness, HelpDescribesEveryDeviceKey) {
    char folder[] = "/tmp/nerivo-help-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string output = std::string(folder) + "/help.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = NERIVO_EMULATOR_PATH;
    std::string option = "--help";
    char* argv[] = {program.data(), option.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(output.c_str());
    ::rmdir(folder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The search below starts from this key, so an earlier description that ends in the same
    // characters cannot satisfy it.
    const size_t key = text.find("\"packet_type_mask\" (");
    ASSERT_NE(key, std::string::npos) << text;
    EXPECT_NE(text.find(").", key), std::string::npos) << "the last key's description is cut short";
}

}  // namespace
