// Devices removed back to back while a gone callback is still running: the
// library hears of both and lists neither.

#include "library_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using nerivo::testing::eventually;
using nerivo::testing::LibraryTest;
using nerivo::testing::listedDevices;

namespace {

// Unplugs both default devices back to back, so the second removal comes while the callback for
// the first may still be sleeping, then polls until two calls are counted and the list is empty.
std::atomic<int> goneCalls{0};

void slowGoneCallback(NerivoAPIDeviceHandle, void*) {
    // Counted before the sleep, so the total reaches 2 when the second call begins, not when it
    // returns.
    ++goneCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

class SlowGoneCallbackTest : public LibraryTest {
protected:
    void SetUp() override {
        goneCalls = 0;
        // Registered before the base class initialises the library and removed only after it has
        // stopped.
        ASSERT_EQ(NerivoAPIAddDeviceGoneCallback(slowGoneCallback, nullptr), 0);
        LibraryTest::SetUp();
    }
    void TearDown() override {
        LibraryTest::TearDown();
        NerivoAPIRemoveDeviceGoneCallback(slowGoneCallback);
    }
};

TEST_F(SlowGoneCallbackTest, BothRemovalsArriveWhenTheLastDeviceGoes) {
    emulator().control({{"cmd", "remove"}, {"id", 1}});
    emulator().control({{"cmd", "remove"}, {"id", 2}});
    EXPECT_TRUE(eventually([] { return goneCalls == 2; })) << goneCalls << " gone callbacks";
    EXPECT_TRUE(eventually([] { return listedDevices().empty(); }));
}

}  // namespace
