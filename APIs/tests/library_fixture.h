#pragma once

// A test with the library initialised on a private emulator: the two default
// devices (id 1: model 0x4D, type 5; id 2: model 0x4F with GPS, type 12) are
// in the library's list when the test body starts.

#include "NerivoAPI.h"
#include "emulator_process.h"
#include "eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nerivo::testing {

// A path or name in the library's wide characters (ASCII text only).
inline std::u16string u16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::vector<uint64_t> listedDevices() {
    std::vector<uint64_t> ids;
    NerivoAPIDeviceList* list = NerivoAPIGetDevicesList();
    for (NerivoAPIDeviceListNode* node = list ? list->first : nullptr; node; node = node->next) {
        ids.push_back(node->id);
    }
    NerivoApiDeviceListFree(list);
    return ids;
}

class LibraryTest : public ::testing::Test {
protected:
    // Extra emulator arguments (e.g. a devices file); override to change.
    virtual std::vector<std::string> emulatorArguments() const { return {}; }
    // Ids expected in the list before the body runs.
    virtual std::vector<uint64_t> initialDevices() const { return {1, 2}; }

    void SetUp() override {
        emulator_ = std::make_unique<EmulatorProcess>(emulatorArguments());
        ASSERT_EQ(NerivoAPIInitialize(), 0);
        ASSERT_TRUE(eventually([&] { return listedDevices() == initialDevices(); }))
            << "the library did not list the emulator's devices";
    }

    void TearDown() override {
        NerivoAPIUninitialize();
        emulator_.reset();
    }

    EmulatorProcess& emulator() { return *emulator_; }

    // Plugs a device made from these values (emulator "add" keys) and waits
    // until the library lists it; returns its id.
    uint32_t plugDevice(const nlohmann::json& values) {
        nlohmann::json command = values;
        command["cmd"] = "add";
        uint32_t id = emulator().control(command)["id"].get<uint32_t>();
        EXPECT_TRUE(eventually([&] { return isListed(id); })) << "device " << id << " not announced";
        return id;
    }

    // Unplugs the device and waits until the library drops it.
    void unplugDevice(uint32_t id) {
        emulator().control({{"cmd", "remove"}, {"id", id}});
        EXPECT_TRUE(eventually([&] { return !isListed(id); })) << "device " << id << " still listed";
    }

    static bool isListed(uint64_t id) {
        for (uint64_t listed : listedDevices()) {
            if (listed == id) {
                return true;
            }
        }
        return false;
    }

private:
    std::unique_ptr<EmulatorProcess> emulator_;
};

}  // namespace nerivo::testing
