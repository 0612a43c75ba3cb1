#pragma once

// The server's record of one device: identity, what the library reports,
// the settings a request wants written, the capture configuration and the
// state of a firmware flash. Copies travel by value between threads.

#include "NerivoAPI.h"

#include <memory>
#include <string>

class StatsThreadInfo {
public:
    // Longest capture path a copy carries, in UTF-16 units.
    static constexpr size_t kMaxCopiedPath = 260;
    static constexpr size_t kFirmwarePathSize = 2048;

    StatsThreadInfo();
    StatsThreadInfo(const StatsThreadInfo& other);
    StatsThreadInfo(StatsThreadInfo&& other) noexcept;
    StatsThreadInfo& operator=(const StatsThreadInfo& other);
    StatsThreadInfo& operator=(StatsThreadInfo&& other) noexcept;
    virtual ~StatsThreadInfo();

    // The capture path of dd_config, owned by the record; u"" with none.
    bool hasCapturePath() const { return dd_config.capturePath != nullptr; }
    std::u16string capturePath() const;
    void setCapturePath(const std::u16string& path);
    void clearCapturePath();

    uint64_t handle;
    uint32_t type;
    uint32_t capabilities;
    std::string friendly_name;
    uint8_t mac[6];
    NerivoAPILinkStatus link_status;
    NerivoAPIVersions versions;
    NerivoAPIStatistics statistics;
    NerivoAPIDiskDumpStatus dd_status;
    NerivoAPITimingStatus timing_status;
    NerivoAPIDiskDumpConfig dd_config;
    NerivoAPIDeviceFeatures features;
    NerivoAPITimingTime timing_time;
    NerivoAPICounterV2 counter_v2;
    SimpleFilter simple_filter;
    NerivoAPIDpiFilter dpi_filter;
    char firmware_path[kFirmwarePathSize];
    uint8_t update_success;
    int32_t update_progress;
    NerivoAPIPortsSpeed ports_speed;
    uint32_t extra_info;
    NerivoAPIHwFirmwaresDesc hw_firmwares_desc;
    uint8_t keep_files;
    // Belongs to the record object: never copied, moved or assigned.
    uint8_t update_start_failed;

private:
    void copyPlainMembers(const StatsThreadInfo& other);
    void swapPlainMembers(StatsThreadInfo& other) noexcept;

    std::unique_ptr<char16_t[]> capturePathStorage_;
};
