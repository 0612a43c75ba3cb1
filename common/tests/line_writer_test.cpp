// The hand-over of the writer's role between calls that change the file
// under the writer (the take-over of the log) and the writing calls.

#include "eventually.h"
#include "line_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using nerivo::testing::eventually;

TEST(LineWriterHandOver, ACallWaitingBehindTheSuccessorGetsTheRoleWhenItFreesWithNothingQueued) {
    // One call holds the role, a second waits to succeed it, a third waits
    // behind the second. The role goes to the second with an empty queue,
    // and the second gives it up without writing anything: the third must
    // still be woken. The order in which the woken threads run varies, so
    // the round is repeated.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        LineWriter writer(-1);
        std::promise<void> holding;
        std::promise<void> release;
        std::thread holder([&] {
            writer.exclusively([&] {
                holding.set_value();
                release.get_future().wait();
            });
        });
        holding.get_future().wait();
        std::thread successor([&] { writer.exclusively([] {}); });
        EXPECT_TRUE(eventually([&] { return writer.waitingCalls() == 1; }, 30s));
        std::future<void> behind = std::async(std::launch::async, [&] { writer.exclusively([] {}); });
        EXPECT_TRUE(eventually([&] { return writer.waitingCalls() == 2; }, 30s));

        release.set_value();
        const bool woken = behind.wait_for(60s) == std::future_status::ready;
        EXPECT_TRUE(woken);
        if (!woken) {
            // A line wakes it, so that the round can end.
            writer.write("wake\n", false);
        }
        behind.get();
        successor.join();
        holder.join();
        if (!woken) {
            break;
        }
    }
}

}  // namespace
