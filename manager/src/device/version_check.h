#pragma once

// Whether the manager can work with a device's driver and with the device
// library: both must lie in a supported range, checked part by part.

#include <QString>

#include <cstdint>
#include <optional>

struct VersionRefusal {
    QString title;
    QString text;  // the reason, then the current and the required versions
};

std::optional<VersionRefusal> checkDriverVersion(uint32_t driverVersion);
std::optional<VersionRefusal> checkLibraryVersion(uint32_t libraryVersion);
