/*
 * Zeroes the whole record before setting the handle, leaving no field uninitialised.
 */
#include "device/statsthreadinfo.h"

StatsThreadInfo StatsThreadInfo::forDevice(int64_t handle) {
    StatsThreadInfo info{};
    info.handle = handle;
    return info;
}
