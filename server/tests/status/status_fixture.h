#pragma once

// Device status documents of records read from the emulator through the
// real library and the server's device layer.

#include "device_layer_fixture.h"
#include "status/devicestatusdocument.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace corvane::testing {

// The document of these records, parsed back.
inline nlohmann::json statusDocument(const std::vector<StatsThreadInfo>& records) {
    return nlohmann::json::parse(devicesToJson(records));
}

// The one device object of a document of this record.
inline nlohmann::json deviceDocument(const StatsThreadInfo& record) {
    return statusDocument({record})["devices"][0];
}

inline std::set<std::string> keysOf(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& member : object.items()) {
        keys.insert(member.key());
    }
    return keys;
}

class StatusDocumentTest : public DeviceLayerTest {
protected:
    // What the server reads of a connected device for its status.
    StatsThreadInfo status(uint64_t handle) {
        const StatsThreadInfo listed = device(handle);
        StatsThreadInfo record = listed;
        EXPECT_TRUE(StatsThread::get_iface_status(listed, record)) << handle;
        return record;
    }

    // Devices 1 and 2 as the emulator has them by default.
    StatsThreadInfo rj45() { return status(1); }
    StatsThreadInfo sfpWithTiming() { return status(2); }
};

}  // namespace corvane::testing
