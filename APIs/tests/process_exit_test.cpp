// Programs that end without stopping the library, or that stop and start it
// from a callback, run as child processes against the shared library: each
// must end normally, whatever state the driver is in.

#include "child_process.h"
#include "emulator_process.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using nerivo::testing::ChildProcess;
using nerivo::testing::EmulatorProcess;
using namespace nerivo::detail;

namespace {

// Runs the probe to its end; its wait status, or a failure when it hangs.
::testing::AssertionResult probeEndsNormally(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NERIVO_LIFECYCLE_PROBE_PATH);
    ChildProcess probe(arguments);
    const std::optional<int> status = probe.waitForExit(std::chrono::seconds(30));
    if (!status) {
        return ::testing::AssertionFailure() << "the program did not end";
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return ::testing::AssertionFailure() << "the program ended with " << nerivo::testing::describeWaitStatus(*status);
    }
    return ::testing::AssertionSuccess();
}

TEST(ProcessExit, ReturningFromMainStopsTheLibraryWhileTheDriverAnswers) {
    EmulatorProcess emulator;
    ASSERT_TRUE(probeEndsNormally({"return-listed"}));
    // It got as far as reading a device at its arrival (the probe returns
    // once any device is listed, so the second may not have been read yet).
    EXPECT_GE(emulator.requests(code::ReadVersions).size(), 1u);
}

TEST(ProcessExit, ReturningFromMainStopsTheLibraryWithoutADriver) {
    ::setenv("NERIVO_CONTROL_DEVICE", "/nonexistent/nerivo/VX8Control", 1);
    EXPECT_TRUE(probeEndsNormally({"return-after", "300"}));
}

TEST(ProcessExit, ReturningFromMainStopsTheLibraryWhileTheDriverHangs) {
    EmulatorProcess emulator;
    ::kill(emulator.pid(), SIGSTOP);  // connections are accepted, nothing is answered
    EXPECT_TRUE(probeEndsNormally({"return-after", "300"}));
    ::kill(emulator.pid(), SIGCONT);
}

TEST(ProcessExit, ExitDuringAFirmwarePollEndsTheUpdate) {
    EmulatorProcess emulator;
    // A valid image for device 1 (type 5, tag "VX8+"): one byte in part A.
    const std::string image = emulator.folder() + "/image.bin";
    const uint8_t bytes[17] = {'+', '8', 'X', 'V', 0x8D, 0xEF, 0x02, 0xD2, 1, 0, 0, 0, 0, 0, 0, 0, 0x00};
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    // The device keeps programming: the poll would never end by itself.
    emulator.control({{"cmd", "set_reply"}, {"id", 1}, {"code", code::FirmwareProgressA}, {"hex", "78"}});
    ASSERT_TRUE(probeEndsNormally({"exit-while-flashing", image}));
    EXPECT_GE(emulator.requests(code::FirmwareProgressA).size(), 1u) << "the program exited while polling";
}

TEST(ProcessExit, StopAndStartFromACallbackThenStop) {
    EmulatorProcess emulator;
    ASSERT_TRUE(probeEndsNormally({"restart-from-callback"}));
    // One enumeration per event thread: the second started after the first.
    EXPECT_EQ(emulator.requests(code::EnumerateDevices).size(), 2u);
}

}  // namespace
