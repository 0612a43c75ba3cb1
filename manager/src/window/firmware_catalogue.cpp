#include "window/firmware_catalogue.h"

bool isNewerFirmware(const FirmwareCatalogue& catalogue, int32_t type, NerivoAPIVersions versions,
                     uint8_t hwFirmwareIndex) {
    // The catalogue is not read yet, so nothing is ever newer.
    Q_UNUSED(catalogue);
    Q_UNUSED(type);
    Q_UNUSED(versions);
    Q_UNUSED(hwFirmwareIndex);
    return false;
}
