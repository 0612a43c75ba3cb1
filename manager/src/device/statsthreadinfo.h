#pragma once

// The record that every request from the window to the device worker, and
// every answer back, carries by value. It owns nothing: copying it copies its
// bytes, so each thread works on its own copy.

#include "NerivoAPI.h"

#include <QMetaType>

#include <cstdint>
#include <type_traits>

struct StatsThreadInfo {
    int64_t handle;  // -1: no device
    NerivoAPIDeviceType deviceType;
    NerivoAPICapabilities capabilities;
    uint8_t mac[6];
    NerivoAPILinkStatus linkStatus;
    NerivoAPIVersions versions;
    NerivoAPIStatistics statistics;
    NerivoAPIDiskDumpStatus diskDumpStatus;
    NerivoAPITimingStatus timingStatus;
    // capturePath is owned only by the one signal_dd_set_config request that
    // carries it; every other copy holds the same value without owning it.
    NerivoAPIDiskDumpConfig diskDumpConfig;
    NerivoAPIDeviceFeatures features;
    NerivoAPITimingTime timingTime;
    NerivoAPICounterV2 counterConfig;
    SimpleFilter simpleFilter;
    NerivoAPIDpiFilter dpiFilter;
    char firmwarePath[2048];  // local 8-bit encoding, zero-terminated
    uint8_t updateSuccess;
    NerivoAPIRet updateResult;  // the library's answer that ended the update
    int32_t updateProgress;
    NerivoAPIPortsSpeed portsSpeed;
    uint8_t extraInfo;

    // An all-zero record about one device.
    static StatsThreadInfo forDevice(int64_t handle);

    uint32_t deviceId() const { return static_cast<uint32_t>(handle); }
};

static_assert(std::is_trivially_copyable_v<StatsThreadInfo>);

Q_DECLARE_METATYPE(StatsThreadInfo)
