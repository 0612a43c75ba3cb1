#pragma once

// The capture request of POST "/startCapture" as the dashboard writes it.

#include "core/utils.h"
#include "devices/statsthreadinfo.h"
#include "status/devicestatusdocument.h"

#include <nlohmann/json.hpp>

#include <string>

namespace corvane::testing {

// One "nerivos" entry for a connected device: 60 s per file, at most ten
// files, kept.
inline nlohmann::json captureDeviceJson(const StatsThreadInfo& device, const std::string& friendlyName,
                                        const std::string& file = "capture") {
    return {{"model", deviceModelText(device.type)},
            {"friendly_name", friendlyName},
            {"mac", macToString(device.mac)},
            {"file_name", file},
            {"capture_time", 60},
            {"max_nr_files", 10},
            {"keep_files", true}};
}

// The "analyzer" object for an Elasticsearch instance on 127.0.0.1.
inline nlohmann::json analyzerJson(const std::string& elasticPort, bool dns = true) {
    return {{"dns", dns},
            {"arp_stats", true},
            {"pkt_stats", true},
            {"es_host", "127.0.0.1"},
            {"es_port", elasticPort},
            {"es_index", "ambrel"},
            {"es_type", "nerivo"},
            {"http_host", "localhost"},
            {"http_port", "8081"}};
}

}  // namespace corvane::testing
