// The records cross the library boundary as raw bytes: their sizes and
// member offsets are part of the binary interface.

#include "NerivoAPI.h"

#include <gtest/gtest.h>

#include <cstddef>

// Pins the byte layout of the public records at compile time, so a changed member type, order or
// padding stops the build before a test can run. The size checks come first and the offset checks
// follow, grouped by subject. Together they catch changes that one kind alone would miss, such as
// two members of equal size trading places. The one runtime test calls a function with C linkage,
// which ties the header's use from C into the same binary.
extern "C" int nerivoHeaderCompilesAsC(void);

static_assert(sizeof(NerivoAPIDeviceFeatures) == 72);
static_assert(sizeof(NerivoAPIPortsSpeed) == 80);
// The total follows from the offsets further down: two SFP records from 40 end at 40 + 2 * 528 =
// 1096, and two phy records from 1104 end at 1104 + 2 * 124 = 1352.
static_assert(sizeof(NerivoAPILinkStatus) == 1352);
static_assert(sizeof(SfpModuleRecord) == 528);
static_assert(sizeof(NerivoAPIPortStatistics) == 88);
static_assert(sizeof(NerivoAPICounterV2) == 96);
static_assert(sizeof(SimpleFilter) == 68);
static_assert(sizeof(NerivoAPIDpiFilter) == 40);
static_assert(sizeof(NerivoAPITimingTime) == 12);
static_assert(sizeof(NerivoAPITimingStatus) == 72);
static_assert(sizeof(NerivoAPIDiskDumpConfig) == 56);
static_assert(sizeof(NerivoAPIDiskDumpStatus) == 56);
static_assert(sizeof(NerivoAPIVersions) == 12);
static_assert(sizeof(NerivoAPIHwFirmwaresDesc) == 132);
static_assert(sizeof(NerivoAPIPhyPortStatus) == 124);
// A size of 26 is no multiple of four, so no member here can need four-byte alignment; adding an
// aligned 32-bit member would change the size.
static_assert(sizeof(NerivoAPIPacketsTypeFilter) == 26);
// The sum is 232. With data at offset 24, that leaves 208 bytes, which is what layout 1 needs: 16
// up to portA, 2 * 88 for the ports and 2 * 8 from bogusBytes on.
static_assert(sizeof(NerivoAPIStatistics) == 8 + 8 + 8 + 2 * 8 + 2 * 88 + 2 * 8);

// Settings
static_assert(offsetof(NerivoAPIDeviceFeatures, TimeInitSource) == 40);
static_assert(offsetof(NerivoAPIDeviceFeatures, PPSCompensation) == 52);
static_assert(offsetof(NerivoAPIDeviceFeatures, PortATimestampMoment) == 56);
static_assert(offsetof(NerivoAPIDeviceFeatures, StatisticsOnly) == 64);
static_assert(offsetof(NerivoAPIDeviceFeatures, SlicingLength) == 68);
static_assert(offsetof(NerivoAPIDeviceFeatures, HWFirmwareId) == 70);
static_assert(offsetof(NerivoAPIPortsSpeed, portB) == 40);
static_assert(offsetof(NerivoAPIPortSpeed, force_master_slave) == 36);

// Link status and SFP module record
static_assert(offsetof(NerivoAPILinkStatus, portsCount) == 4);
static_assert(offsetof(NerivoAPILinkStatus, portA) == 8);
static_assert(offsetof(NerivoAPILinkStatus, portB) == 20);
static_assert(offsetof(NerivoAPILinkStatus, sfpValid) == 32);
static_assert(offsetof(NerivoAPILinkStatus, sfpPortsCount) == 36);
static_assert(offsetof(NerivoAPILinkStatus, sfp) == 40);
static_assert(offsetof(NerivoAPILinkStatus, phyValid) == 1096);
static_assert(offsetof(NerivoAPILinkStatus, phyPortsCount) == 1100);
static_assert(offsetof(NerivoAPILinkStatus, phy) == 1104);
static_assert(offsetof(NerivoAPIPhyPortStatus, idleErrorCount) == 72);
static_assert(offsetof(NerivoAPIPhyPortStatus, word4Bit5) == 120);
static_assert(offsetof(SfpModuleRecord, vendorName) == 1);
static_assert(offsetof(SfpModuleRecord, vendorOui) == 20);
static_assert(offsetof(SfpModuleRecord, partNumber) == 24);
static_assert(offsetof(SfpModuleRecord, revision) == 41);
static_assert(offsetof(SfpModuleRecord, dateCode) == 46);
static_assert(offsetof(SfpModuleRecord, serialNumber) == 60);
static_assert(offsetof(SfpModuleRecord, nominalBitrate) == 80);
static_assert(offsetof(SfpModuleRecord, cooledTransceiver) == 80 + 16 * 4);
static_assert(offsetof(SfpModuleRecord, temperature) == 80 + 86 * 4);
// From here on the offsets work out to 444 for lowAlarm and 524 for flags, so 80 bytes lie between
// them, room for four groups of five 4-byte values.
static_assert(offsetof(SfpModuleRecord, lowAlarm) == 80 + 86 * 4 + 5 * 4);
static_assert(offsetof(SfpModuleRecord, flags) == 524);

// Statistics, counters, filters
static_assert(offsetof(NerivoAPIStatistics, tickCount) == 8);
static_assert(offsetof(NerivoAPIStatistics, softwareDroppedPackets) == 16);
static_assert(offsetof(NerivoAPIStatistics, data) == 24);
// Offsets inside a layout count from the start of that layout, not of NerivoAPIStatistics: portA
// of layout 1 lies 16 bytes into its own record.
static_assert(offsetof(NerivoAPIStatisticsLayout1, portA) == 16);
static_assert(offsetof(NerivoAPIStatisticsLayout1, bogusBytes) == 16 + 2 * 88);
static_assert(offsetof(NerivoAPIStatisticsLayout2, bogusBytes) == 128);
static_assert(offsetof(NerivoAPIPortStatistics, maximum_bytes) == 56);
static_assert(offsetof(NerivoAPICounterV2, size) == 44);
static_assert(offsetof(NerivoAPICounterV2, ip) == 52);
static_assert(offsetof(NerivoAPICounterV2, ipMask) == 68);
static_assert(offsetof(NerivoAPICounterV2, port1) == 84);
static_assert(offsetof(NerivoAPICounterV2, mode) == 92);
static_assert(offsetof(SimpleFilter, modes) == 8);
static_assert(offsetof(SimpleFilter, mac1) == 10);
static_assert(offsetof(SimpleFilter, mac2) == 16);
static_assert(offsetof(SimpleFilter, ip1) == 22);
static_assert(offsetof(SimpleFilter, ip2) == 38);
static_assert(offsetof(SimpleFilter, port1) == 54);
static_assert(offsetof(SimpleFilter, port2) == 56);
// Two 16-bit ports at 54 and 56 end at 58; the two bytes up to 60 are padding that aligns the
// 32-bit wildcards.
static_assert(offsetof(SimpleFilter, wildcards1) == 60);
static_assert(offsetof(SimpleFilter, wildcards2) == 64);
static_assert(offsetof(NerivoAPIDpiFilter, mask) == 36);

// Timing, disk dump, identity
static_assert(offsetof(NerivoAPITimingStatus, deviation) == 32);
static_assert(offsetof(NerivoAPITimingStatus, precision) == 40);
static_assert(offsetof(NerivoAPITimingStatus, day) == 68);
static_assert(offsetof(NerivoAPIDiskDumpConfig, capturePath) == 16);
static_assert(offsetof(NerivoAPIDiskDumpConfig, fileSizeLimit) == 24);
static_assert(offsetof(NerivoAPIDiskDumpConfig, fileCount) == 40);
static_assert(offsetof(NerivoAPIDiskDumpConfig, option2) == 48);
static_assert(offsetof(NerivoAPIDiskDumpStatus, usedCache) == 8);
static_assert(offsetof(NerivoAPIDiskDumpStatus, errorStatus) == 32);
static_assert(offsetof(NerivoAPIDiskDumpStatus, maxCacheSize) == 40);
static_assert(offsetof(NerivoAPIDiskDumpStatus, filesWritten) == 48);
static_assert(offsetof(NerivoAPIVersions, hwFirmwareVersion) == 8);
static_assert(offsetof(NerivoAPIHwFirmwaresDesc, names) == 4);
// The API has its own two-byte character type because wchar_t commonly takes four bytes on Linux,
// which would change records and strings built from it.
static_assert(sizeof(NerivoAPIWideChar) == 2);

// The expected 1352 is also the size asserted above for NerivoAPILinkStatus, so a deliberate
// change to that record needs a look at this number too.
TEST(RecordLayout, HeaderIsUsableFromC) { EXPECT_EQ(nerivoHeaderCompilesAsC(), 1352); }
