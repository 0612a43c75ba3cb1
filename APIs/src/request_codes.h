/*
 * Builds the 32-bit request codes that identify each operation sent to the driver's control
 * device. Callers such as settings.cpp pass one constant with their input and reply buffers, and
 * the driver picks the operation by that number alone. Codes are grouped by function number range,
 * 0x800 for device and settings up to 0xD00 for events. Everything is resolved while compiling,
 * and static assertions pin a sample of the results.
 */
#pragma once

// I/O control codes of the driver's control device: device type 0xCB20,
// buffered transfer, any access, so code = 0xCB202000 + 4 * (function - 0x800).

#include <cstdint>

namespace nerivo::detail {

// The function number sits from bit 2 upwards, hence the step of 4; the low two bits select the
// transfer method and stay 0 for buffered. For ReadPhyWords, 0x811 gives 0xCB202000 + 4 * 0x11 =
// 0xCB202044. Pass 0x800 to 0xFFF: a smaller number wraps the unsigned subtraction, a larger one
// spills into the access bits.
constexpr uint32_t controlCode(uint32_t function) { return 0xCB202000u + 4u * (function - 0x800u); }

namespace code {
// device and settings
constexpr uint32_t EnumerateDevices = controlCode(0x800);
constexpr uint32_t SaveSettings = controlCode(0x801);
// Carries the whole 32-byte block, so settings.cpp sends it only after a ReadSettings reply of
// full length.
constexpr uint32_t WriteSettings = controlCode(0x802);
constexpr uint32_t ReadSettings = controlCode(0x803);
constexpr uint32_t ReadStatistics1 = controlCode(0x804);
// The numbering has gaps (0x805 and 0x806 here), so a code follows from its function number and
// not from its place in the list.
constexpr uint32_t ReadVersions = controlCode(0x807);
constexpr uint32_t ReadModel = controlCode(0x808);
constexpr uint32_t ReadSoftwareDropped = controlCode(0x809);
constexpr uint32_t ReadMac = controlCode(0x80A);
constexpr uint32_t ReadTimingStatus = controlCode(0x80C);
constexpr uint32_t ReadBasicLinkByte = controlCode(0x80D);
constexpr uint32_t ReadLinkSpeedByte = controlCode(0x810);
constexpr uint32_t ReadPhyWords = controlCode(0x811);
constexpr uint32_t ReadSfpPages = controlCode(0x812);
constexpr uint32_t ReadDpiFilter = controlCode(0x813);
constexpr uint32_t WriteDpiFilter = controlCode(0x814);
constexpr uint32_t SaveDpiFilter = controlCode(0x815);
constexpr uint32_t WriteCounter = controlCode(0x816);
constexpr uint32_t ReadCounter = controlCode(0x817);
constexpr uint32_t ReadStatistics2 = controlCode(0x818);
constexpr uint32_t ReadPacketFilter = controlCode(0x819);
constexpr uint32_t WritePacketFilter = controlCode(0x81A);
constexpr uint32_t SavePacketFilter = controlCode(0x81B);
constexpr uint32_t SetClock = controlCode(0x81E);
constexpr uint32_t RestartDevice = controlCode(0x81F);
constexpr uint32_t ReadExtraInfo = controlCode(0x822);
constexpr uint32_t ReadStatisticsTail = controlCode(0x823);
constexpr uint32_t ReadPacketTypeFilter = controlCode(0x824);
constexpr uint32_t WritePacketTypeFilter = controlCode(0x825);
constexpr uint32_t SavePacketTypeFilter = controlCode(0x826);
// firmware upload
constexpr uint32_t FirmwareSizeA = controlCode(0x900);
// In this group each B code is its A code plus 4: 0xCB202400 and 0xCB202404 for the sizes.
constexpr uint32_t FirmwareSizeB = controlCode(0x901);
constexpr uint32_t FirmwareCommitA = controlCode(0x902);
constexpr uint32_t FirmwareCommitB = controlCode(0x903);
constexpr uint32_t FirmwareChunkA = controlCode(0x904);
constexpr uint32_t FirmwareChunkB = controlCode(0x905);
constexpr uint32_t FirmwareProgressA = controlCode(0x906);
constexpr uint32_t FirmwareProgressB = controlCode(0x907);
// disk dump
constexpr uint32_t DiskDumpStart = controlCode(0xA00);
constexpr uint32_t DiskDumpStop = controlCode(0xA01);
constexpr uint32_t DiskDumpPath = controlCode(0xA02);
constexpr uint32_t DiskDumpLoop = controlCode(0xA03);
constexpr uint32_t DiskDumpOption1 = controlCode(0xA04);
constexpr uint32_t DiskDumpFileCount = controlCode(0xA05);
constexpr uint32_t DiskDumpCacheSize = controlCode(0xA06);
constexpr uint32_t DiskDumpFileSizeLimit = controlCode(0xA07);
constexpr uint32_t DiskDumpStatus = controlCode(0xA08);
constexpr uint32_t DiskDumpZero = controlCode(0xA09);
constexpr uint32_t DiskDumpDurationLimit = controlCode(0xA0A);
constexpr uint32_t DiskDumpOption2 = controlCode(0xA0B);
// memory capture
constexpr uint32_t MemoryCaptureStart = controlCode(0xB00);
constexpr uint32_t MemoryCaptureStop = controlCode(0xB01);
// Written out because controlCode yields buffered codes only: function 0xB02 would give
// 0xCB202C08, and the method value 3 in the low two bits makes it 0xCB202C0B.
constexpr uint32_t MemoryCaptureRead = 0xCB202C0Bu;  // METHOD_NEITHER
constexpr uint32_t MemoryCaptureMode = controlCode(0xB03);
constexpr uint32_t MemoryCaptureHeader = controlCode(0xB04);
// GPS output
constexpr uint32_t GpsOutputRead = controlCode(0xC00);
constexpr uint32_t GpsOutputFlush = controlCode(0xC01);
// events
constexpr uint32_t WaitForEvent = controlCode(0xD00);
}  // namespace code

// These numbers are the contract with the driver; a changed base, step or function number in a
// checked entry stops the build here.
static_assert(code::EnumerateDevices == 0xCB202000u);
static_assert(code::ReadStatistics1 == 0xCB202010u);
static_assert(code::ReadPacketTypeFilter == 0xCB202090u);
static_assert(code::FirmwareProgressB == 0xCB20241Cu);
static_assert(code::DiskDumpOption2 == 0xCB20282Cu);
static_assert(code::MemoryCaptureHeader == 0xCB202C10u);
static_assert(code::GpsOutputFlush == 0xCB203004u);
static_assert(code::WaitForEvent == 0xCB203400u);

// Fixed reply sizes the library passes.
constexpr int32_t kEnumerateReplySize = 80;
constexpr int32_t kEventRecordSize = 4108;
constexpr int32_t kEventTextUnits = 2048;

}  // namespace nerivo::detail
