#pragma once

// The fixed texts the device information page shows for a device's values.

#include "NerivoAPI.h"

#include <QString>

#include <cstdint>

// "aa:bb:cc:dd:ee:ff".
QString macText(const uint8_t mac[6]);

// The model line, e.g. "Nerivo K+ Device Connected".
QString deviceModelText(NerivoAPIDeviceType type);

// "Full Speed", "High Speed", "Super Speed" or "Not available".
QString usbSpeedText(uint8_t extraInfo);

// One port of a two-port line ("1Gbps FDX", "Down").
QString portLinkText(const NerivoAPIPortLink& port);
// A single-port line ("Link Up 1Gbps Full Duplex", "Link Down").
QString singleLinkText(const NerivoAPIPortLink& port);

// "Module Present" or "Module Absent".
QString sfpModuleText(const SfpModuleRecord& module);
