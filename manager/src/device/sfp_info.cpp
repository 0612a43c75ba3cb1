/*
 * Copies both module slots unconditionally, leaving readers to check valid and portCount.
 */
#include "device/sfp_info.h"

SfpInfo sfpInfoOf(const NerivoAPILinkStatus& status) {
    SfpInfo info;
    info.valid = status.sfpValid;
    info.portCount = status.sfpPortsCount;
    info.modules[0] = status.sfp[0];
    info.modules[1] = status.sfp[1];
    return info;
}
