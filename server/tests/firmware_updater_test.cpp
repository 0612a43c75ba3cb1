// Firmware flashes through the updater and the one process-wide flash job,
// on the real library and the emulator's flashable devices.

#include "device_layer_fixture.h"
#include "firmware_image.h"
#include "firmware/nerivofirmwareupdater.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

using corvane::testing::DeviceLayerTest;
using corvane::testing::eventually;
using corvane::testing::imageInfo;
using corvane::testing::writeImage;

namespace {

// Tests pin the emulator's reply to this request code to keep a flash half done, and watch for the
// code among the received requests to learn that programming has begun.
constexpr uint32_t kProgressOfPartA = 0xCB202418;

// What a flash worker's callbacks saw.
struct Reports {
    // Guards the three fields below. The callbacks write them while the test is running, so a test
    // takes this lock before it reads them.
    std::mutex mutex;
    std::vector<int> progress;
    int statusCalls = 0;
    bool success = false;

    // Both callbacks capture this, so the Reports must outlive the worker. Declaring it before the
    // worker in a test ensures that, as locals are destroyed in reverse order.
    std::unique_ptr<StatsThread> worker() {
        auto made = std::make_unique<StatsThread>([this](StatsThreadInfo info, StatsThread*) {
            std::lock_guard<std::mutex> lock(mutex);
            ++statusCalls;
            // Keeps only the latest outcome; the counter above is what reveals a second status
            // call.
            success = info.update_success;
        });
        made->set_update_progress_callback([this](StatsThreadInfo info, StatsThread*) {
            std::lock_guard<std::mutex> lock(mutex);
            progress.push_back(info.update_progress);
        });
        return made;
    }
};

// Nothing holds this flash back, so the checks made while it runs must be done before it ends.
// Slow steps added ahead of the wait could make them fail.
TEST_F(DeviceLayerTest, FlashJobReportsProgressThenOneStatusAndGuardsOperations) {
    Reports reports;
    std::unique_ptr<StatsThread> workerOwner = reports.worker();
    StatsThread& worker = *workerOwner;
    // The job is process-wide: an earlier test's may exist, but finished.
    const std::shared_ptr<FirmwareUpdateJob> earlier = StatsThread::current_firmware_job();
    EXPECT_TRUE(earlier == nullptr || earlier->isFinished());

    StatsThreadInfo info = device(1);
    const std::string path = writeImage(emulator().folder(), "good.bin", true);
    // The bound leaves the field's last byte as device(1) returned it, so the terminator of a path
    // that fills the field depends on that byte being zero.
    std::strncpy(info.firmware_path, path.c_str(), sizeof info.firmware_path - 1);
    worker.update_start(info);

    std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job();
    ASSERT_NE(job, nullptr);
    // Without this, a finished job left by an earlier test could be taken for the new one.
    ASSERT_NE(job, earlier);
    ASSERT_FALSE(job->isFinished());
    // Every operation stays away from the devices meanwhile.
    StatsThreadInfo target = device(2);
    StatsThreadInfo output;
    // The target is device 2 while device 1 is being flashed: the guard covers the whole process,
    // not just the device concerned.
    EXPECT_FALSE(StatsThread::get_iface_status(target, output));
    EXPECT_EQ(StatsThread::api_start(target), CommandFirmwareUpdateRunning);
    EXPECT_EQ(StatsThread::api_stop(target), CommandFirmwareUpdateRunning);
    EXPECT_FALSE(StatsThread::any_device_capturing());
    EXPECT_NE(logText().find("Firmware update in progress: No api_start possible - Returning TRUE"), std::string::npos);

    // Wait before taking the lock. The callbacks need the same mutex, so holding it here would
    // block them. The checks below also count on the status callback having run by the time
    // isFinished turns true.
    ASSERT_TRUE(eventually([&] { return job->isFinished(); }, std::chrono::seconds(60)));
    std::lock_guard<std::mutex> lock(reports.mutex);
    EXPECT_EQ(reports.statusCalls, 1);
    EXPECT_TRUE(reports.success);
    // At least one report must come before the final 100, so a single jump to the end does not
    // pass.
    ASSERT_GE(reports.progress.size(), 2u);
    EXPECT_EQ(reports.progress.back(), 100);
    // The same call returned false during the flash, so this shows that the guard is lifted once
    // the job has finished.
    EXPECT_TRUE(StatsThread::get_iface_status(target, output));
}

TEST_F(DeviceLayerTest, RefusedFlashGivesOneStatusAndNoProgress) {
    Reports reports;
    std::unique_ptr<StatsThread> workerOwner = reports.worker();
    StatsThread& worker = *workerOwner;
    StatsThreadInfo gone;
    gone.handle = 77;  // not a device the library knows
    worker.update_start(gone);
    std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job();
    ASSERT_TRUE(eventually([&] { return job->isFinished(); }));
    std::lock_guard<std::mutex> lock(reports.mutex);
    EXPECT_EQ(reports.statusCalls, 1);
    EXPECT_FALSE(reports.success);
    // No progress at all sets a refused flash apart from one that breaks off midway, which has
    // reported some.
    EXPECT_TRUE(reports.progress.empty());
}

// A device unplugged while it programs the image and plugged in again has
// not taken it: the job reports the flash failed, never done.
TEST_F(DeviceLayerTest, FlashOfADevicePluggedBackMidwayIsReportedFailed) {
    constexpr uint32_t kSizeOfPartB = 0xCB202404;
    Reports reports;
    std::unique_ptr<StatsThread> workerOwner = reports.worker();
    StatsThreadInfo info = device(1);
    const std::string path = writeImage(emulator().folder(), "good.bin", true);
    std::strncpy(info.firmware_path, path.c_str(), sizeof info.firmware_path - 1);
    // Half programmed until the device goes.
    emulator().control({{"cmd", "set_reply"}, {"id", 1}, {"code", kProgressOfPartA}, {"hex", "32"}});
    emulator().mark();
    workerOwner->update_start(info);
    std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job();
    ASSERT_NE(job, nullptr);
    // The first progress request shows that the flash has reached part A's programming. Removing
    // the device any earlier would exercise a different failure.
    ASSERT_TRUE(eventually([&] { return !emulator().requests(kProgressOfPartA).empty(); }, std::chrono::seconds(60)));
    emulator().control({{"cmd", "remove"}, {"id", 1}});
    emulator().control({{"cmd", "add"}, {"id", 1}});

    ASSERT_TRUE(eventually([&] { return job->isFinished(); }, std::chrono::seconds(60)));
    std::lock_guard<std::mutex> lock(reports.mutex);
    EXPECT_EQ(reports.statusCalls, 1);
    EXPECT_FALSE(reports.success);
    ASSERT_FALSE(reports.progress.empty());
    EXPECT_LT(reports.progress.back(), 100);
    EXPECT_TRUE(emulator().requests(kSizeOfPartB).empty()) << "part B is not sent to a device that lost part A";
}

// The devices program an image at its first progress poll; a test that needs
// a flash in progress holds it there.
class UpdaterTest : public DeviceLayerTest {
protected:
    std::vector<std::string> emulatorArguments() const override { return {"--fast-firmware"}; }

    // Part A's programming reports half done until release.
    void holdFlashes() {
        // Hex 32 is 50, half of the final 100. Only device 1 is held, and the call must precede
        // start, or the flash may be over before the test looks at it.
        emulator().control({{"cmd", "set_reply"}, {"id", 1}, {"code", kProgressOfPartA}, {"hex", "32"}});
    }
    void releaseFlashes() { emulator().control({{"cmd", "clear_reply"}, {"id", 1}, {"code", kProgressOfPartA}}); }

    // Returns the last status polled. On a timeout that status still has update_in_progress set
    // and nothing fails here, so callers have to check the result.
    FirmwareUpdateResult waitForEnd(NerivoFirmwareUpdater& updater, const StatsThreadInfo& device) {
        FirmwareUpdateResult result;
        eventually(
            [&] {
                result = updater.getStatus(device);
                return !result.update_in_progress;
            },
            std::chrono::seconds(60));
        return result;
    }
};

TEST_F(UpdaterTest, SuccessfulFlashIsReportedAndListed) {
    NerivoFirmwareUpdater updater;
    StatsThreadInfo rj45 = device(1);
    FirmwareUpdateResult never = updater.getStatus(rj45);
    EXPECT_FALSE(never.update_success);
    EXPECT_EQ(never.message,
              "Could not get firmware update status for device with mac [00:1b:4e:00:00:01]: No firmware update has "
              "been started");

    holdFlashes();
    FirmwareUpdateResult started = updater.start(rj45, imageInfo(writeImage(emulator().folder(), "a.bin", true)));
    EXPECT_TRUE(started.start_success);
    EXPECT_EQ(started.message, "Successfully started firmware update of device with mac [00:1b:4e:00:00:01]");

    FirmwareUpdateResult during = updater.getStatus(rj45);
    EXPECT_TRUE(during.update_in_progress);
    EXPECT_EQ(during.message, "The firmware update for device with mac [00:1b:4e:00:00:01] is " +
                                  std::to_string(during.progress) + " complete");
    // A running flash is not listed; the entry appears once it has ended, whether it succeeded or
    // failed.
    EXPECT_TRUE(updater.getStatuses().empty());
    // Its own file: the running flash may still be reading the first.
    FirmwareUpdateResult again = updater.start(rj45, imageInfo(writeImage(emulator().folder(), "again.bin", true)));
    EXPECT_FALSE(again.start_success);
    EXPECT_EQ(again.message,
              "Could not start firmware update for device with mac [00:1b:4e:00:00:01]: Update already in progress");

    // Another device's start is refused at once instead of waiting.
    auto other = std::async(std::launch::async, [&] {
        return updater.start(device(2), imageInfo(writeImage(emulator().folder(), "b.bin", true)));
    });
    // Starting on another thread turns a blocking start into a failed assertion here. The future's
    // destructor still waits for that thread, so the captured updater outlives the call.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "start blocked";
    FirmwareUpdateResult refused = other.get();
    EXPECT_FALSE(refused.start_success);
    EXPECT_NE(refused.message.find("Another firmware update is in progress"), std::string::npos);

    releaseFlashes();
    FirmwareUpdateResult done = waitForEnd(updater, rj45);
    EXPECT_TRUE(done.update_success);
    EXPECT_EQ(done.progress, 100);
    EXPECT_EQ(done.message,
              "The firmware update for device with mac [00:1b:4e:00:00:01] has completed successfully");
    auto statuses = updater.getStatuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].info.handle, 1u);

    // Once the worker is collected, the device can be flashed again.
    ASSERT_TRUE(eventually(
        [&] {
            // The empty callback makes find a plain lookup. Start is retried because it is refused
            // until the worker of the previous flash has been collected.
            return updater.find(rj45, [](StatsThreadReference&) {}) &&
                   updater.start(rj45, imageInfo(writeImage(emulator().folder(), "c.bin", true))).start_success;
        },
        std::chrono::seconds(5)));
    // Leaves no flash running for a later test, which may expect any earlier job to be finished.
    waitForEnd(updater, rj45);
}

TEST_F(UpdaterTest, FailedFlashIsReportedAsFailed) {
    NerivoFirmwareUpdater updater;
    StatsThreadInfo rj45 = device(1);
    // The false flips the lowest bit of the stored checksum. The start still succeeds, and the
    // failure only shows in the status afterwards.
    ASSERT_TRUE(updater.start(rj45, imageInfo(writeImage(emulator().folder(), "bad.bin", false))).start_success);
    FirmwareUpdateResult result = waitForEnd(updater, rj45);
    EXPECT_FALSE(result.update_success);
    EXPECT_FALSE(result.update_in_progress);
    EXPECT_NE(result.message.find("has failed"), std::string::npos) << result.message;
    EXPECT_EQ(updater.getStatuses().size(), 1u);
}

TEST_F(UpdaterTest, RefusedStartsAndTheStartFailedFlag) {
    NerivoFirmwareUpdater updater;
    StatsThreadInfo rj45 = device(1);
    // One character too many: 2048 characters leave no room for a terminator in 2048 bytes.
    FirmwareUpdateResult tooLong = updater.start(rj45, imageInfo(std::string(2048, 'x')));
    EXPECT_FALSE(tooLong.start_success);
    EXPECT_EQ(tooLong.message, "Firmware filepath [" + std::string(2048, 'x') + "] is too long. Max size: 2048");
    // A start refused for its path leaves no entry behind.
    EXPECT_FALSE(updater.find(rj45, [](StatsThreadReference&) {}));

    // 2047 characters fit (the file does not exist: the flash fails).
    ASSERT_TRUE(updater.start(rj45, imageInfo("/" + std::string(2046, 'y'))).start_success);
    waitForEnd(updater, rj45);

    // The session marks a refused start; the status says so until a new start.
    ASSERT_TRUE(updater.find(rj45, [](StatsThreadReference& entry) { entry.info.update_start_failed = 1; }));
    FirmwareUpdateResult marked = updater.getStatus(rj45);
    EXPECT_EQ(marked.message, "The last start of a firmware update fo device [00:1b:4e:00:00:01] failed");
    EXPECT_EQ(marked.progress, 0);

    // Found by handle although its MAC differs.
    StatsThreadInfo renamed = rj45;
    renamed.mac[0] = 0xAA;
    EXPECT_TRUE(updater.find(renamed, [](StatsThreadReference&) {}));

    // Retried because the worker of the failed flash may not be collected yet.
    ASSERT_TRUE(eventually([&] {
        return updater.start(rj45, imageInfo(writeImage(emulator().folder(), "d.bin", true))).start_success;
    }));
    // The word occurs both in "is 50 complete" and in "has completed successfully", so the check
    // holds whether this unheld flash is still running or already done. It also shows that the new
    // start cleared the failed mark.
    EXPECT_NE(updater.getStatus(rj45).message.find("complete"), std::string::npos);
    waitForEnd(updater, rj45);
}

// The flash must not be held here, as nothing could release it while reset waits. The job is
// process-wide and can still be fetched once the updater is gone; it must be finished at once,
// without polling.
TEST_F(UpdaterTest, DestroyingTheUpdaterDuringAFlashWaitsForIt) {
    auto updater = std::make_unique<NerivoFirmwareUpdater>();
    ASSERT_TRUE(updater->start(device(1), imageInfo(writeImage(emulator().folder(), "e.bin", true))).start_success);
    updater.reset();
    std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->isFinished());
}

}  // namespace
