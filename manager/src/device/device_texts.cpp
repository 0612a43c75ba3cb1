/*
 * Turns raw device values into display texts. The functions keep no state, and numbers without a
 * text of their own fall back to a general one instead of failing. Both link functions ask
 * knownSpeed before they call speedName, which relies on that check.
 */
#include "device/device_texts.h"

#include <array>

namespace {

// Both link texts name the speed the same way.
QString speedName(NerivoAPILinkSpeed speed) {
    // The enum value is the index, so the order here must follow the enum. operator[] checks no
    // bounds: a value outside the table would read past it.
    static const std::array<const char*, 4> kSpeeds = {"10Mbps", "100Mbps", "1Gbps", "10Gbps"};
    return QString::fromLatin1(kSpeeds[static_cast<size_t>(speed)]);
}

// A speed added to the table needs this upper limit raised as well, or it shows as unknown.
bool knownSpeed(NerivoAPILinkSpeed speed) { return speed >= NerivoAPILinkSpeed_10M && speed <= NerivoAPILinkSpeed_10G; }

}  // namespace

QString macText(const uint8_t mac[6]) {
    // Each byte takes two digits, so 0x0a prints as "0a" and the text is always 17 characters
    // long. The parameter is really a pointer: the caller must supply six readable bytes.
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

QString deviceModelText(NerivoAPIDeviceType type) {
    // Numbers without a case, such as 2, 4 or 15, end in the default text.
    switch (type) {
    case 1: return QStringLiteral("Bad firmware Nerivo");
    case 3: return QStringLiteral("Nerivo K Device Connected");
    case 5: return QStringLiteral("Nerivo K+ Device Connected");
    case 6: return QStringLiteral("Nerivo K v5 Device Connected");
    case 7: return QStringLiteral("Nerivo K v5 PoE Device Connected");
    case 8: return QStringLiteral("Nerivo K+ PoE Device Connected");
    case 9: return QStringLiteral("Nerivo K+ GPS Device Connected");
    case 10: return QStringLiteral("Nerivo K+ GPS PoE Device Connected");
    case 11: return QStringLiteral("Nerivo X Device Connected");
    case 12: return QStringLiteral("Nerivo X GPS Device Connected");
    case 13: return QStringLiteral("Nerivo M Device Connected");
    case 14: return QStringLiteral("Nerivo K v6 Device Connected");
    default: return QStringLiteral("Unknown Nerivo");
    }
}

QString usbSpeedText(uint8_t extraInfo) {
    switch (extraInfo) {
    case 1: return QStringLiteral("Full Speed");
    case 2: return QStringLiteral("High Speed");
    case 3: return QStringLiteral("Super Speed");
    default: return QStringLiteral("Not available");
    }
}

QString portLinkText(const NerivoAPIPortLink& port) {
    if (knownSpeed(port.speed)) {
        // Any nonzero duplex means half: 1Gbps with duplex 0 gives "1Gbps FDX", with 1 "1Gbps
        // HDX".
        return speedName(port.speed) + (port.duplex != 0 ? QStringLiteral(" HDX") : QStringLiteral(" FDX"));
    }
    return port.speed == NerivoAPILinkSpeed_Down ? QStringLiteral("Down") : QStringLiteral("Unknown");
}

QString singleLinkText(const NerivoAPIPortLink& port) {
    if (knownSpeed(port.speed)) {
        return QStringLiteral("Link Up ") + speedName(port.speed) +
               (port.duplex != 0 ? QStringLiteral(" Half Duplex") : QStringLiteral(" Full Duplex"));
    }
    // Reached only when the speed is not in the table, so whatever is not Down either is reported
    // as unknown.
    return port.speed == NerivoAPILinkSpeed_Down ? QStringLiteral("Link Down") : QStringLiteral("Link State Unknown");
}

QString sfpModuleText(const SfpModuleRecord& module) {
    return module.present != 0 ? QStringLiteral("Module Present") : QStringLiteral("Module Absent");
}
