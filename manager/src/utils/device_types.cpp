/*
 * Finds a device type's icon path and model name in one constant table, indexed by the type's
 * number. Both public functions go through lookOf and fall back to the warning icon or the unknown
 * name when it gives null.
 */
#include "utils/device_types.h"

#include <array>

namespace {

struct DeviceTypeLook {
    const char* icon;
    const char* modelName;
};

constexpr const char* kUnknownName = "Unknown Nerivo";
constexpr const char* kWarningIcon = ":/images/warning.png";
constexpr const char* kKIcon = ":/nerivo_icons/KIco.png";
constexpr const char* kKPlusIcon = ":/nerivo_icons/KPlusIco.png";

// A row's position is the enum value it serves, so a row inserted in the middle shifts the types
// after it. A row added at the end needs the size raised as well.
constexpr std::array<DeviceTypeLook, 15> kLooks = {{
    {":/images/disconnected.png", kUnknownName},  // 0 none
    {kWarningIcon, kUnknownName},                 // 1 bad firmware
    {kWarningIcon, kUnknownName},                 // 2 unknown
    {kKIcon, "Nerivo-K"},
    {kKIcon, kUnknownName},
    {kKPlusIcon, "Nerivo-K+"},
    {kKIcon, "Nerivo-Kv5"},
    {kKIcon, "Nerivo-Kv5"},
    {kKPlusIcon, "Nerivo-K+"},
    {kKPlusIcon, "Nerivo-K+"},
    {kKPlusIcon, "Nerivo-K+"},
    {":/nerivo_icons/XIco.png", "Nerivo-X"},
    {":/nerivo_icons/XPlusIco.png", "Nerivo-X"},
    {":/nerivo_icons/MIco.png", "Nerivo-M"},
    {kKIcon, kUnknownName},
}};

const DeviceTypeLook* lookOf(NerivoAPIDeviceType type) {
    // A negative value would become a huge unsigned one, so a single comparison covers both ends.
    const auto index = static_cast<uint32_t>(type);
    return index < kLooks.size() ? &kLooks[index] : nullptr;
}

}  // namespace

QString deviceTypeIconPath(NerivoAPIDeviceType type) {
    const DeviceTypeLook* look = lookOf(type);
    return QString::fromLatin1(look ? look->icon : kWarningIcon);
}

const char* deviceTypeModelName(const NerivoAPIDeviceType& type) {
    const DeviceTypeLook* look = lookOf(type);
    return look ? look->modelName : kUnknownName;
}
