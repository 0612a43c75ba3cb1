// The fixed texts of the device information page.

#include "device/device_texts.h"
#include "widgets/sfp_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares the texts of the device page with literal strings, without a window or a device. The
// model, USB and link tests walk tables of inputs and expected texts, and the SFP test first
// converts a link status into the structure the page draws from. The link cases are built by this
// helper, which keeps the first member at 1 and varies only speed and duplex.
NerivoAPIPortLink link(NerivoAPILinkSpeed speed, int32_t duplex) { return NerivoAPIPortLink{1, speed, duplex}; }

TEST(DeviceTexts, ModelUsbAndMac) {
    const char* models[] = {"Unknown Nerivo",
                            "Bad firmware Nerivo",
                            "Unknown Nerivo",
                            "Nerivo K Device Connected",
                            "Unknown Nerivo",
                            "Nerivo K+ Device Connected",
                            "Nerivo K v5 Device Connected",
                            "Nerivo K v5 PoE Device Connected",
                            "Nerivo K+ PoE Device Connected",
                            "Nerivo K+ GPS Device Connected",
                            "Nerivo K+ GPS PoE Device Connected",
                            "Nerivo X Device Connected",
                            "Nerivo X GPS Device Connected",
                            "Nerivo M Device Connected",
                            "Nerivo K v6 Device Connected",
                            "Unknown Nerivo"};
    // The position in the table is the type number, so an entry put in the middle shifts every
    // later expectation. Type 15 follows the last named model, 14, and falls back to the unknown
    // text just as -1 does.
    for (int type = 0; type < int(std::size(models)); ++type) {
        EXPECT_EQ(deviceModelText(type), models[type]) << type;
    }
    EXPECT_EQ(deviceModelText(-1), "Unknown Nerivo");
    const char* speeds[] = {"Not available", "Full Speed", "High Speed", "Super Speed", "Not available"};
    for (int extra = 0; extra < int(std::size(speeds)); ++extra) {
        EXPECT_EQ(usbSpeedText(static_cast<uint8_t>(extra)), speeds[extra]) << extra;
    }
    // Bytes below 0x10 keep their leading zero, so 0x0a must print as 0a, and letters are lower
    // case.
    const uint8_t mac[6] = {0x00, 0x1b, 0xc5, 0x0a, 0xb0, 0xff};
    EXPECT_EQ(macText(mac), "00:1b:c5:0a:b0:ff");
}

TEST(DeviceTexts, LinkLines) {
    struct LinkCase {
        NerivoAPILinkSpeed speed;
        int32_t duplex;
        const char* port;
        const char* single;
    };
    // Duplex 0 is full and both 1 and 2 read as half. Speed 5 means down, while 4, -1 and 9 fall
    // to the unknown texts whatever the duplex.
    const LinkCase cases[] = {
        {0, 0, "10Mbps FDX", "Link Up 10Mbps Full Duplex"},
        {1, 1, "100Mbps HDX", "Link Up 100Mbps Half Duplex"},
        {2, 0, "1Gbps FDX", "Link Up 1Gbps Full Duplex"},
        {3, 2, "10Gbps HDX", "Link Up 10Gbps Half Duplex"},
        {4, 0, "Unknown", "Link State Unknown"},
        {5, 0, "Down", "Link Down"},
        {-1, 0, "Unknown", "Link State Unknown"},
        {9, 1, "Unknown", "Link State Unknown"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(portLinkText(link(c.speed, c.duplex)), c.port);
        EXPECT_EQ(singleLinkText(link(c.speed, c.duplex)), c.single);
    }
}

TEST(DeviceTexts, SfpPartAndModulePresence) {
    // Zeroed first, so that all fields not set below are known.
    NerivoAPILinkStatus status{};
    status.sfpValid = 1;
    status.sfpPortsCount = 2;
    status.sfp[0].present = 1;
    std::strcpy(status.sfp[0].vendorName, "ACME");
    status.sfp[1].present = 0;
    const SfpInfo info = SfpInfo::fromLinkStatus(status);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.portCount, 2);
    EXPECT_STREQ(info.modules[0].vendorName, "ACME");
    EXPECT_EQ(sfpModuleText(info.modules[0]), "Module Present");
    EXPECT_EQ(sfpModuleText(info.modules[1]), "Module Absent");
}

}  // namespace
