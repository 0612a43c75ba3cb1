#pragma once

// The device selector's record of one device; it travels as item data and as
// the argument of the selector's FriendlyNameChanged.

#include "NerivoAPI.h"

#include <QMetaType>
#include <QString>

#include <cstdint>

struct NerivoDevice {
    int64_t handle = -1;  // no device has it: the placeholder item keeps it
    QString mac;          // "aa:bb:cc:dd:ee:ff"
    NerivoAPIDeviceType type = 0;
    QString alias;
};

Q_DECLARE_METATYPE(NerivoDevice)
