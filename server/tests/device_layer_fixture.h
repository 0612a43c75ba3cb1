#pragma once

// The server's device layer on the real library and a private emulator with
// its two default devices (id 1: type 5, RJ45; id 2: type 12, SFP with GPS).
// The server logs into a private file.

#include "core/configuration.h"
#include "emulator_process.h"
#include "eventually.h"
#include "devices/statsthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace corvane::testing {

using nerivo::testing::eventually;

class DeviceLayerTest : public ::testing::Test {
protected:
    virtual std::vector<std::string> emulatorArguments() const { return {}; }

    void SetUp() override {
        emulator_ = std::make_unique<nerivo::testing::EmulatorProcess>(emulatorArguments());
        logPath_ = emulator_->folder() + "/server.log";
        ::setenv("CORVANE_LOG_FILE", logPath_.c_str(), 1);
        Configuration::instance().logger()->setLevel(LogDebug);
        Configuration::instance().setCapturePath(emulator_->folder() + "/captures");
        ASSERT_EQ(StatsThread::api_initialize(), 0);
        ASSERT_TRUE(eventually([] { return StatsThread::get_devices().size() == 2; }));
    }

    void TearDown() override {
        StatsThread::api_uninitialize();
        std::lock_guard<std::mutex> lock(StatsThread::devicesMutex);
        StatsThread::devices.clear();
    }

    nerivo::testing::EmulatorProcess& emulator() { return *emulator_; }

    StatsThreadInfo device(uint64_t handle) {
        for (const auto& info : StatsThread::get_devices()) {
            if (info.handle == handle) {
                return info;
            }
        }
        ADD_FAILURE() << "no device " << handle;
        return StatsThreadInfo();
    }

    // Everything the server logged so far (stdout and the private file get
    // the same lines).
    std::string logText() const {
        std::ifstream file(logPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::unique_ptr<nerivo::testing::EmulatorProcess> emulator_;
    std::string logPath_;
};

}  // namespace corvane::testing
