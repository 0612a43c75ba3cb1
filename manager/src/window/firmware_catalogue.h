#pragma once

// The firmware catalogue "firmware.xml" as the manager keeps it: one entry
// per device type.

#include "NerivoAPI.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <cstdint>

struct FirmwareInfo {
    QString name;
    int32_t type = -1;  // -1: no entry
    QString file;       // full path of the image
    std::array<uint8_t, 4> swversion{};  // a.b.c.d, a first
    QList<uint32_t> hwversions;          // by hardware firmware index
};

using FirmwareCatalogue = QMap<int32_t, FirmwareInfo>;

// The folder of the images and their catalogue: $AMBREL_FIRMWARE_DIR when
// set, else the setting "Firmware/Folder", else "firmware" beside the
// program's executable (links resolved).
QString firmwareFolder();

// Reads the catalogue of firmwareFolder() into the map; false when the file
// is missing or cannot be opened (the map is then unchanged; only a failed
// open is reported, as a debug message). Entries whose image file is missing
// are left out.
bool loadFirmwareCatalogue(FirmwareCatalogue& catalogue);

// Whether the catalogue holds newer firmware for a device of this type with
// these versions and hardware firmware index.
bool isNewerFirmware(const FirmwareCatalogue& catalogue, int32_t type, NerivoAPIVersions versions,
                     uint8_t hwFirmwareIndex);
