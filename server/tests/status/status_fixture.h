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

// The body is the document of records read afresh, each carrying only its
// handle. Statistics count since the previous read and the device clocks
// move, so statistics are left out and callers retry the comparison.
inline bool listsFreshRecords(const std::string& body) {
    std::vector<StatsThreadInfo> records;
    for (const StatsThreadInfo& listed : StatsThread::get_devices()) {
        StatsThreadInfo record;
        EXPECT_TRUE(StatsThread::get_iface_status(listed, record));
        records.push_back(record);
    }
    auto withoutStatistics = [](const std::string& text) {
        nlohmann::json document = nlohmann::json::parse(text);
        for (nlohmann::json& device : document["devices"]) {
            EXPECT_TRUE(device.contains("statistics"));
            device.erase("statistics");
        }
        return document;
    };
    return withoutStatistics(body) == withoutStatistics(devicesToJson(records));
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
