#pragma once

// The server's device layer on the real library and a private emulator with
// its two default devices (id 1: type 5, RJ45; id 2: type 12, SFP with GPS).

#include "core/configuration.h"
#include "emulator_process.h"
#include "eventually.h"
#include "log_file.h"
#include "temp_folder.h"
#include "devices/statsthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace corvane::testing {

using nerivo::testing::eventually;

// A UTF-16LE text as the emulator's request log holds it (hex bytes).
inline std::u16string decodeUtf16(const std::string& hex) {
    std::vector<uint8_t> bytes = nerivo::testing::unhex(hex);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    }
    return text;
}

class DeviceLayerTest : public ::testing::Test {
protected:
    virtual std::vector<std::string> emulatorArguments() const { return {}; }

    void SetUp() override {
        emulator_ = std::make_unique<nerivo::testing::EmulatorProcess>(emulatorArguments());
        Configuration::instance().logger()->setLevel(LogDebug);
        logStart_ = std::filesystem::file_size(serverLogFilePath());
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

    // What the server logged during this test. The log file is the
    // process's one (see private_environment.cpp), so earlier tests' lines
    // are left out.
    std::string logText() const { return readWholeFile(serverLogFilePath()).substr(logStart_); }

private:
    std::unique_ptr<nerivo::testing::EmulatorProcess> emulator_;
    uintmax_t logStart_ = 0;
};

// The device layer on an emulator without devices.
class NoDeviceLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string devicesFile = folder_ / "devices.json";
        std::ofstream(devicesFile) << R"({"devices": []})";
        emulator_ =
            std::make_unique<nerivo::testing::EmulatorProcess>(std::vector<std::string>{"--devices", devicesFile});
        Configuration::instance().setCapturePath(emulator_->folder() + "/captures");
        ASSERT_EQ(StatsThread::api_initialize(), 0);
    }

    void TearDown() override { StatsThread::api_uninitialize(); }

    nerivo::testing::EmulatorProcess& emulator() { return *emulator_; }

private:
    TempFolder folder_;
    std::unique_ptr<nerivo::testing::EmulatorProcess> emulator_;
};

}  // namespace corvane::testing
