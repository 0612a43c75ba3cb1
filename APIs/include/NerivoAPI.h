/*
 * NerivoAPI: the host library of the Nerivo network TAP devices.
 *
 * Every function takes plain records that belong to the caller and returns a
 * NerivoAPIRet (0 success, negative failure; exports that read a fixed-size
 * reply can also return the positive byte count of a reply of the wrong size,
 * so callers treat every non-zero result as failure).
 *
 * Records keep their natural alignment; their sizes are part of the binary
 * interface. Wide texts are UTF-16 code units (NerivoAPIWideChar).
 */
#ifndef NERIVO_API_H
#define NERIVO_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(NERIVO_API_BUILDING)
/* Keeps the exports visible when the library itself is built with hidden default visibility.
   Callers leave NERIVO_API_BUILDING undefined and get an empty macro, so the attribute stays out
   of their build. */
#define NERIVO_API_EXPORT __attribute__((visibility("default")))
#else
#define NERIVO_API_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Basic types                                                                */
/* ------------------------------------------------------------------------ */

#ifdef __cplusplus
typedef char16_t NerivoAPIWideChar;
#else
/* C has no built-in char16_t, so a plain 16-bit integer serves there; a pointer to either form has
   the same size in NerivoAPIDiskDumpConfig. In C++ char16_t is a type of its own, so a u"..."
   literal can be passed directly. */
typedef uint16_t NerivoAPIWideChar;
#endif

/* 64-bit device handle of the callers; its low 32 bits are the driver's id. */
typedef uint64_t NerivoAPIDeviceHandle;

/* A fixed-width integer instead of the enum itself: the size of an enum type is up to the
   compiler, while int32_t keeps four bytes in records and return values, in C and C++ alike. The
   enum below just supplies the constants; the other enumerated types in this header follow the
   same pattern. */
typedef int32_t NerivoAPIRet;
/* The numbers are part of the binary interface, because built callers compare against them. A new
   code takes the next free value, -17, and the existing ones keep theirs. */
enum {
    NerivoAPIRet_Success = 0,
    NerivoAPIRet_Failure = -1,
    NerivoAPIRet_Exists = -2,
    NerivoAPIRet_DoesNotExist = -3,
    NerivoAPIRet_NoDevice = -4,
    NerivoAPIRet_Unsupported = -5,
    NerivoAPIRet_CannotCreateFile = -6,
    NerivoAPIRet_CannotAllocateCache = -7,
    NerivoAPIRet_CaptureNotReady = -8,
    NerivoAPIRet_CacheTooSmall = -9,
    NerivoAPIRet_TooSmall = -10,
    NerivoAPIRet_NotImplemented = -11,
    NerivoAPIRet_NotReady = -12,
    NerivoAPIRet_TryAgain = -13,
    NerivoAPIRet_CannotOpenFile = -14,
    NerivoAPIRet_InvalidFirmware = -15,
    NerivoAPIRet_NotStarted = -16
};

typedef int32_t NerivoAPIDeviceType;
enum {
    NerivoAPIDeviceType_None = 0,
    NerivoAPIDeviceType_BadFirmware = 1,
    NerivoAPIDeviceType_Unknown = 2,
    NerivoAPIDeviceType_K = 3,
    NerivoAPIDeviceType_T = 4,
    NerivoAPIDeviceType_KPlus = 5,
    NerivoAPIDeviceType_Kv5 = 6,
    NerivoAPIDeviceType_Kv5PoE = 7,
    NerivoAPIDeviceType_KPlusPoE = 8,
    NerivoAPIDeviceType_KPlusGPS = 9,
    NerivoAPIDeviceType_KPlusGPSPoE = 10,
    NerivoAPIDeviceType_X = 11,
    NerivoAPIDeviceType_XGPS = 12,
    NerivoAPIDeviceType_M = 13,
    NerivoAPIDeviceType_Kv6 = 14
};

/* A bit mask, so test single bits with & instead of comparing the whole value: 0x300 holds both
   0x100 (per-port statistics) and 0x200 (configurable counters). */
typedef uint32_t NerivoAPICapabilities;

/* Tri-state of a device setting. */
typedef int32_t NerivoAPIState;
/* Off is 0, so a record cleared with memset says Off in its tri-state members; DontCare has to be
   written as -1 explicitly. A plain truth test takes DontCare for On, so compare with the
   constants. */
enum {
    NerivoAPIState_Off = 0,
    NerivoAPIState_On = 1,
    NerivoAPIState_DontCare = -1
};

typedef int32_t NerivoAPITimeSource;
enum {
    NerivoAPITimeSource_System = 0,
    NerivoAPITimeSource_RTC = 1,
    NerivoAPITimeSource_GPS = 2,
    NerivoAPITimeSource_None = 3,
    NerivoAPITimeSource_Manual = 4,
    NerivoAPITimeSource_SNTP = 5
};

typedef int32_t NerivoAPITimestampMoment;
enum {
    NerivoAPITimestampMoment_Capture = 0,
    NerivoAPITimestampMoment_Ingress = 1,
    NerivoAPITimestampMoment_Egress = 2
};

typedef int32_t NerivoApiSFPPortsImplementation;
/* Zero means implemented, so using the value as a boolean reads it the wrong way round; compare
   with the constants. */
enum {
    NerivoApiSFPPortsImplementation_Implemented = 0,
    NerivoApiSFPPortsImplementation_NotImplemented = 1,
    NerivoApiSFPPortsImplementation_ImplementedInverted = 2
};

typedef int32_t NerivoAPILinkSpeed;
/* The values rise with speed only up to 10G (3). Unknown (4) and Down (5) follow, so a test such
   as speed >= NerivoAPILinkSpeed_1G also accepts a link that is down. */
enum {
    NerivoAPILinkSpeed_10M = 0,
    NerivoAPILinkSpeed_100M = 1,
    NerivoAPILinkSpeed_1G = 2,
    NerivoAPILinkSpeed_10G = 3,
    NerivoAPILinkSpeed_Unknown = 4,
    NerivoAPILinkSpeed_Down = 5
};

/* ------------------------------------------------------------------------ */
/* Device list and callbacks                                                  */
/* ------------------------------------------------------------------------ */

typedef void (*NerivoAPICallbackFn)(NerivoAPIDeviceHandle device, void* user);
/* What data points to depends on the callback kind, so the function has to know which kind it was
   registered for before it casts; a disk-dump callback gets a NerivoAPIDiskDumpEvent. */
typedef void (*NerivoAPICallbackDataFn)(NerivoAPIDeviceHandle device, void* data, void* user);

/* Global callback kinds. */
enum {
    /* These numbers overlap with the per-device kinds below: 0 is a new device here and a disk
       dump there. The two sets are registered in separate maps, so a kind has a meaning only
       together with the export it is passed to. */
    NerivoAPIGlobalCallback_NewDevice = 0,
    NerivoAPIGlobalCallback_DeviceGone = 1
};

/* Per-device callback kinds. */
enum {
    NerivoAPIDeviceCallback_DiskDump = 0,
    NerivoAPIDeviceCallback_Message = 1
};

/* Data of a per-device disk-dump callback; valid only during the call. */
typedef struct NerivoAPIDiskDumpEvent {
    /* One byte, followed by three bytes of padding that put result at offset 4 and make the record
       8 bytes long. */
    uint8_t running;
    int32_t result;
} NerivoAPIDiskDumpEvent;

typedef struct NerivoAPIDeviceListNode {
    struct NerivoAPIDeviceListNode* next;
    /* 64 bits wide, while the exports that take a device id expect uint32_t. The conversion keeps
       the low half, so 0x0000000500000002 is passed on as 2. */
    uint64_t id;
} NerivoAPIDeviceListNode;

typedef struct NerivoAPIDeviceList {
    /* The library hands this list out by pointer, unlike the records a caller supplies, so it goes
       back through NerivoApiDeviceListFree and not through the caller's own free(). */
    NerivoAPIDeviceListNode* first;
    int32_t count;
} NerivoAPIDeviceList;

/* ------------------------------------------------------------------------ */
/* Identity                                                                   */
/* ------------------------------------------------------------------------ */

typedef struct NerivoAPIVersions {
    uint8_t swFirmwareVersion[4];
    uint8_t deviceVersion[4];
    int32_t hwFirmwareVersion;
} NerivoAPIVersions;

/* Four names of 32 bytes plus the count make a record of 132 bytes. Raising either constant
   enlarges it, and a library built with the larger size would write past the record of a caller
   built with the smaller one. */
#define NERIVO_API_HW_FIRMWARE_NAMES 4
#define NERIVO_API_HW_FIRMWARE_NAME_LENGTH 32

typedef struct NerivoAPIHwFirmwaresDesc {
    int32_t count;
    char names[NERIVO_API_HW_FIRMWARE_NAMES][NERIVO_API_HW_FIRMWARE_NAME_LENGTH];
} NerivoAPIHwFirmwaresDesc;

/* ------------------------------------------------------------------------ */
/* Settings                                                                   */
/* ------------------------------------------------------------------------ */

typedef struct NerivoAPIDeviceFeatures {
    NerivoAPIState TransmitCrcErrors;
    NerivoAPIState KeepCRC32Field;
    NerivoAPIState DisablePortA;
    NerivoAPIState DisablePortB;
    NerivoAPIState Slicing;
    NerivoAPIState InlineMode;
    NerivoAPIState Loopback;
    NerivoAPIState EnableTimestamps;
    NerivoAPIState SyncTimestamps;
    NerivoAPIState ForcePPSGeneration;
    NerivoAPITimeSource TimeInitSource;
    NerivoAPIState WaitForSync;
    NerivoAPIState PPSOutput;
    /* Two bytes at offset 52, behind thirteen 4-byte members, then two bytes of padding before
       PortATimestampMoment at 56. The whole record takes 72 bytes; a member inserted or moved
       shifts those behind it for callers already built. */
    uint16_t PPSCompensation;
    NerivoAPITimestampMoment PortATimestampMoment;
    NerivoAPITimestampMoment PortBTimestampMoment;
    NerivoAPIState StatisticsOnly;
    uint16_t SlicingLength;
    uint8_t HWFirmwareId;
} NerivoAPIDeviceFeatures;

typedef struct NerivoAPIPortSpeed {
    NerivoAPIState auto_negotiation;
    /* The leading underscore is needed because an identifier cannot start with a digit. */
    NerivoAPIState _1000tx_fd;
    NerivoAPIState _100tx_fd;
    NerivoAPIState _100tx_hd;
    NerivoAPIState _10tx_fd;
    NerivoAPIState _10tx_hd;
    NerivoAPIState asymmetric_pause;
    NerivoAPIState symmetric_pause;
    NerivoAPIState master;
    NerivoAPIState force_master_slave;
} NerivoAPIPortSpeed;

typedef struct NerivoAPIPortsSpeed {
    /* Both halves have the same type of 40 bytes, so port B starts at offset 40 and code written
       for one port can serve the other. */
    NerivoAPIPortSpeed portA;
    NerivoAPIPortSpeed portB;
} NerivoAPIPortsSpeed;

/* ------------------------------------------------------------------------ */
/* Link status                                                                */
/* ------------------------------------------------------------------------ */

typedef struct NerivoAPIPortLink {
    /* All-zero members are a meaningful state here (inline, 10M, full duplex), so zeros do not
       show that nothing was read; linkValid in NerivoAPILinkStatus does. */
    int32_t mode;   /* 0 inline, 1 span */
    NerivoAPILinkSpeed speed;
    int32_t duplex; /* 0 full, 1 half */
} NerivoAPIPortLink;

/* Members hold 0 or 1, or 2 where the value does not apply. */
typedef struct NerivoAPIPhyPortStatus {
    int32_t masterSlaveResolution;
    int32_t lpAutoNegCapable;
    int32_t lpNextPageCapable;
    int32_t nextPageRequest;
    int32_t lpAcknowledge;
    int32_t lpAdv1000TFdx;
    int32_t lpAdv1000THdx;
    int32_t lpAdv100TxFdx;
    int32_t lpAdv100TxHdx;
    int32_t lpAdv10TFdx;
    int32_t lpAdv10THdx;
    int32_t lpAsymmetricPause;
    int32_t lpSymmetricPause;
    int32_t parallelDetectionFault;
    int32_t remoteFault;
    int32_t masterSlaveFault;
    int32_t localReceiverStatus;
    int32_t remoteReceiverStatus;
    /* A count among flags: a 2 here means two errors, not the "does not apply" mark of its
       neighbours. It sits at offset 72, and three bytes of padding follow it. */
    uint8_t idleErrorCount;
    int32_t tx100LockError;
    int32_t tx100ReceiveError;
    int32_t tx100TransmitError;
    int32_t tx100SsdError;
    int32_t tx100EsdError;
    int32_t t1000LockError;
    int32_t t1000ReceiveError;
    int32_t t1000TransmitError;
    int32_t t1000SsdError;
    int32_t t1000EsdError;
    int32_t t1000CarrierExtensionError;
    int32_t word4Bit5;
} NerivoAPIPhyPortStatus;

/* Length of the four threshold arrays below, equal to the number of measured floats from
   temperature to rxPower. One more entry would lengthen each array by 4 bytes and so the record by
   16. */
#define NERIVO_API_SFP_THRESHOLDS 5

/* One SFP port's decoded module data. Option and compliance members are
 * inverted flags: 0 the module declares it, 1 it does not. */
typedef struct SfpModuleRecord {
    /* Look at this before the rest: the option and compliance members are inverted, so a record
       left at zero would read as a module that declares every one of them. */
    uint8_t present;
    /* The text fields of an SFP module have a fixed width and carry no terminator. The name, part
       number and serial number are 16 characters and the revision is 4, so 17 and 5 leave room for
       a closing zero. */
    char vendorName[17];
    uint32_t vendorOui;
    char partNumber[17];
    char revision[5];
    char dateCode[14];
    char serialNumber[17];
    int32_t nominalBitrate;
    int32_t bitrateMarginUpper;
    int32_t bitrateMarginLower;
    int32_t encoding;
    int32_t rateIdentifier;
    int32_t identifier;
    int32_t extIdentifier;
    int32_t connector;
    int32_t wavelength;
    int32_t diagnosticType;
    int32_t sff8472Compliance;
    int32_t lengthSmf;
    int32_t lengthOm2;
    int32_t lengthOm1;
    int32_t lengthCopper;
    int32_t lengthOm3;
    int32_t cooledTransceiver;
    int32_t powerLevel;
    int32_t linearReceiverOutput;
    int32_t rateSelect;
    int32_t txDisable;
    int32_t txFault;
    int32_t lossOfSignal;
    int32_t alarmWarningFlags;
    int32_t softTxDisable;
    int32_t softTxFault;
    int32_t softRxLos;
    int32_t softRateSelect;
    int32_t applicationSelect;
    int32_t softRateSelectControl;
    int32_t tenGBaseEr;
    int32_t tenGBaseLrm;
    int32_t tenGBaseLr;
    int32_t tenGBaseSr;
    int32_t ib1xSx;
    int32_t ib1xLx;
    int32_t ib1xCopperActive;
    int32_t ib1xCopperPassive;
    int32_t oc192ShortReach;
    int32_t oc48LongReach;
    int32_t oc48IntermediateReach;
    int32_t oc48ShortReach;
    int32_t oc12LongReach;
    int32_t oc12IntermediateReach;
    int32_t oc12ShortReach;
    int32_t oc3LongReach;
    int32_t oc3IntermediateReach;
    int32_t oc3ShortReach;
    int32_t sonetReachSpecifier;
    int32_t basePx;
    int32_t baseBx10;
    int32_t fx100Base;
    int32_t lx100Base;
    int32_t t1000Base;
    int32_t cx1000Base;
    int32_t lx1000Base;
    int32_t sx1000Base;
    int32_t esconMmf;
    int32_t esconSmf;
    int32_t fcTechSa;
    int32_t fcTechLc;
    int32_t fcTechElInter;
    int32_t fcTechElIntra;
    int32_t fcTechSn;
    int32_t fcTechSl;
    int32_t fcTechLl;
    int32_t fcLengthVeryLong;
    int32_t fcLengthShort;
    int32_t fcLengthIntermediate;
    int32_t fcLengthLong;
    int32_t fcLengthMedium;
    int32_t activeCable;
    int32_t passiveCable;
    int32_t fcMediaTw;
    int32_t fcMediaTp;
    int32_t fcMediaMi;
    int32_t fcMediaTv;
    int32_t fcMediaM6;
    int32_t fcMediaM5;
    int32_t fcMediaSm;
    int32_t fcSpeed1600;
    int32_t fcSpeed1200;
    int32_t fcSpeed800;
    int32_t fcSpeed400;
    int32_t fcSpeed200;
    int32_t fcSpeed100;
    float temperature;
    float vcc;
    float txBias;
    float txPower;
    float rxPower;
    float lowAlarm[NERIVO_API_SFP_THRESHOLDS];
    float lowWarning[NERIVO_API_SFP_THRESHOLDS];
    float highAlarm[NERIVO_API_SFP_THRESHOLDS];
    float highWarning[NERIVO_API_SFP_THRESHOLDS];
    uint32_t flags;
} SfpModuleRecord;

typedef struct NerivoAPILinkStatus {
    /* The record has three independent groups (link, SFP, PHY), each with its own valid byte and
       port count. Check the group's byte before reading its ports, since one group can be filled
       while another is not. */
    uint8_t linkValid;
    int32_t portsCount;
    NerivoAPIPortLink portA;
    NerivoAPIPortLink portB;
    uint8_t sfpValid;
    int32_t sfpPortsCount;
    /* Room for two ports whatever sfpPortsCount says, so the offsets stay fixed: each entry takes
       528 bytes, which puts phyValid at 1096. Take the number of entries to read from the count,
       not from the array length. */
    SfpModuleRecord sfp[2];
    uint8_t phyValid;
    int32_t phyPortsCount;
    NerivoAPIPhyPortStatus phy[2];
} NerivoAPILinkStatus;

/* ------------------------------------------------------------------------ */
/* Statistics and configurable counters                                       */
/* ------------------------------------------------------------------------ */

typedef struct NerivoAPIPortStatistics {
    uint64_t less_than_64;
    /* Holds the regular Ethernet frame sizes, with both limits included: frames of exactly 64 and
       of exactly 1518 bytes belong here, not in the buckets on either side. */
    uint64_t between_64_and_1518;
    uint64_t more_than_1518;
    uint64_t collision;
    uint64_t crc_error;
    uint64_t jabber;
    uint64_t bytes;
    uint64_t maximum_bytes;
    uint64_t total_valid;
    uint64_t total_invalid;
    uint64_t hardware_dropped_packets;
} NerivoAPIPortStatistics;

/* Sixteen 64-bit counters take the first 128 bytes of layout 2, so another number would move
   bogusBytes and totalPackets behind them. */
#define NERIVO_API_COUNTERS 16

/* Layout 1: per-port statistics (capability 0x100). */
typedef struct NerivoAPIStatisticsLayout1 {
    uint64_t linkUpDuration;
    uint64_t lastLinkDownDuration;
    NerivoAPIPortStatistics portA;
    NerivoAPIPortStatistics portB;
    uint64_t bogusBytes;
    uint64_t totalPackets;
} NerivoAPIStatisticsLayout1;

/* Layout 2: the sixteen configurable counters (capability 0x200). */
typedef struct NerivoAPIStatisticsLayout2 {
    uint64_t counters[NERIVO_API_COUNTERS];
    uint64_t bogusBytes;
    uint64_t totalPackets;
} NerivoAPIStatisticsLayout2;

typedef struct NerivoAPIStatistics {
    /* Tells which member of data is filled, so read it first. Four bytes of padding follow,
       because tickCount needs 8-byte alignment. */
    uint32_t layout;
    uint64_t tickCount;
    uint64_t softwareDroppedPackets;
    /* The two layouts share bytes but not offsets. bogusBytes is at 192 in v1 and at 128 in v2, so
       reading v2.bogusBytes from a layout 1 reply would yield portB.collision instead. The union
       is as large as v1, 208 bytes, whichever layout is in use. */
    union {
        NerivoAPIStatisticsLayout1 v1;
        NerivoAPIStatisticsLayout2 v2;
    } data;
} NerivoAPIStatistics;

typedef struct NerivoAPICounterV2 {
    /* Selects the counter when the record is passed to NerivoAPISetCounterV2;
       NerivoAPIGetCounterV2 takes the index as an argument of its own. */
    int32_t index;
    /* Set the criteria that should not matter to DontCare. A zero-filled record is not neutral: it
       says Off for each of these states, and its sizeMode 0 is a "greater than" comparison. */
    NerivoAPIState isIPv4;
    NerivoAPIState isIPv6;
    NerivoAPIState isbcast;
    NerivoAPIState ismcast;
    NerivoAPIState isucast;
    NerivoAPIState isicmp;
    NerivoAPIState isudp;
    NerivoAPIState istcp;
    NerivoAPIState iscrcValid;
    NerivoAPIState isDropped;
    int32_t size;
    /* The comparisons are strict: with size 128, a packet of exactly 128 bytes matches mode 2 but
       neither 0 nor 1. To leave the size out, store a value other than these three, such as -1. */
    int32_t sizeMode; /* 0 greater than, 1 less than, 2 equal, other: not compared */
    uint8_t ip[16];
    uint8_t ipMask[16];
    /* A tri-state like the criteria above, not a 16-bit number like the member of the same name in
       SimpleFilter. */
    NerivoAPIState port1;
    NerivoAPIState port2;
    /* Borrows the tri-state type to choose a unit, so DontCare has no meaning listed here. */
    NerivoAPIState mode; /* 1 bytes, 0 packets */
} NerivoAPICounterV2;

/* ------------------------------------------------------------------------ */
/* Packet filters                                                             */
/* ------------------------------------------------------------------------ */

typedef struct SimpleFilter {
    int32_t enable;
    uint32_t flags;
    uint16_t modes;
    uint8_t mac1[6];
    uint8_t mac2[6];
    uint8_t ip1[16];
    uint8_t ip2[16];
    uint16_t port1;
    uint16_t port2;
    /* Fills offsets 58 and 59 so that wildcards1 falls on 60, a multiple of 4. The compiler would
       otherwise insert the same two bytes as hidden padding; with them named, the 68-byte record
       has no gaps. */
    uint8_t unused[2];
    uint32_t wildcards1;
    uint32_t wildcards2;
} SimpleFilter;

typedef struct NerivoAPIDpiFilter {
    int32_t enable;
    uint8_t pattern[32];
    uint32_t mask;
} NerivoAPIDpiFilter;

/* The record built from this is single bytes throughout, so its size is exactly 26 with no padding
   at the end. */
#define NERIVO_API_PACKET_TYPES 26

typedef struct NerivoAPIPacketsTypeFilter {
    uint8_t flags[NERIVO_API_PACKET_TYPES];
} NerivoAPIPacketsTypeFilter;

/* ------------------------------------------------------------------------ */
/* Timing                                                                     */
/* ------------------------------------------------------------------------ */

typedef struct NerivoAPITimingTime {
    NerivoAPITimeSource source;
    uint32_t seconds;
    /* A separate part beside seconds, so 1.5 seconds is 1 and 500000000. The type itself admits
       values of a full second and more. */
    uint32_t nanoseconds;
} NerivoAPITimingTime;

typedef struct NerivoAPITimingStatus {
    int32_t gpsAbsent;
    int32_t fix;
    int32_t usedSatellites;
    int32_t gpsSatellites;
    int32_t glonassSatellites;
    int32_t gpsPps;
    int32_t externalPps;
    int32_t timestampSync;
    /* Eight 4-byte members come before it, so it starts at offset 32, already aligned for a
       double. An odd number of 4-byte members added ahead of it would open a gap. */
    double deviation;
    int32_t precision;
    NerivoAPITimeSource timeSource;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t year;
    int32_t month;
    int32_t day;
} NerivoAPITimingStatus;

/* ------------------------------------------------------------------------ */
/* Disk dump and memory capture                                               */
/* ------------------------------------------------------------------------ */

typedef struct NerivoAPIDiskDumpConfig {
    NerivoAPIState loop;
    int32_t option1;
    int32_t mode;
    /* UTF-16 text, so an L"..." literal does not fit where wchar_t is 32 bits wide, as on Linux.
       The pointer also makes the size of this record depend on the platform: 56 bytes with 64-bit
       pointers. */
    const NerivoAPIWideChar* capturePath;
    uint64_t fileSizeLimit;
    uint64_t cacheSize;
    uint32_t fileCount;
    uint32_t durationLimit;
    /* Has a capability bit of its own, 0x80000, which comes from the hardware firmware, so look
       for it with NerivoAPIGetDeviceCapabilitiesEx. */
    int32_t option2;
} NerivoAPIDiskDumpConfig;

typedef struct NerivoAPIDiskDumpStatus {
    uint8_t running;
    uint8_t highCacheUsage;
    uint64_t usedCache;
    uint64_t bytesWritten;
    uint64_t bytesDropped;
    /* The state of the dump itself, separate from the return value of NerivoAPIDiskDumpGetStatus:
       the call can succeed and still report a failed dump here. */
    NerivoAPIRet errorStatus;
    uint64_t maxCacheSize;
    uint64_t filesWritten;
} NerivoAPIDiskDumpStatus;

/* 512 * 1024 bytes, that is 512 KiB. */
#define NERIVO_API_MEMORY_CAPTURE_MIN_SIZE 524288

/* ------------------------------------------------------------------------ */
/* Exports                                                                    */
/* ------------------------------------------------------------------------ */

/*
 * Lifecycle, device list and callbacks.
 *
 * NerivoAPIInitialize starts the library's event thread, on which every
 * callback runs; NerivoAPIUninitialize stops it and empties the device list
 * (global callbacks stay registered). A per-device callback must not call
 * the exports that take a device id; a global callback may call every
 * export. Once NerivoAPIRemoveDeviceCallback has returned on another thread
 * than the event thread, the callback it removed is neither running nor
 * called again.
 *
 * A child made by fork() has none of its parent's threads, so it finds the
 * library stopped, whatever the parent was doing: no event thread, no
 * devices (the exports that take a device id answer NerivoAPIRet_NoDevice),
 * its global callbacks still registered. It may end at once or call
 * NerivoAPIUninitialize (which does nothing); NerivoAPIInitialize, called
 * directly or after NerivoAPIUninitialize, gives it a library of its own,
 * with its own event thread that receives every event. The parent goes on
 * as before.
 */
NERIVO_API_EXPORT void NerivoApiSleepMs(int32_t milliseconds);
NERIVO_API_EXPORT uint32_t NerivoAPIGetVersion(void);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIInitialize(void);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIUninitialize(void);
NERIVO_API_EXPORT NerivoAPIDeviceList* NerivoAPIGetDevicesList(void);
NERIVO_API_EXPORT void NerivoApiDeviceListFree(NerivoAPIDeviceList* list);
/* Within a kind a callback is identified by its function address alone. Adding the same function
   again with another user pointer returns NerivoAPIRet_Exists and leaves the first registration as
   it was. */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIAddGlobalCallback(int32_t kind, NerivoAPICallbackDataFn fn, void* user);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRemoveGlobalCallback(int32_t kind, NerivoAPICallbackDataFn fn);
/* Shares its list with NerivoAPIAddGlobalCallback for kind 0; the callback just has the shorter
   signature without data. */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIAddNewDeviceCallback(NerivoAPICallbackFn fn, void* user);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRemoveNewDeviceCallback(NerivoAPICallbackFn fn);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIAddDeviceGoneCallback(NerivoAPICallbackFn fn, void* user);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRemoveDeviceGoneCallback(NerivoAPICallbackFn fn);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIAddDeviceCallback(uint32_t deviceId, int32_t kind, NerivoAPICallbackDataFn fn, void* user);
/* Can block until a per-device dispatch under way has ended, so do not hold a lock here that one
   of those callbacks also takes. */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRemoveDeviceCallback(uint32_t deviceId, int32_t kind, NerivoAPICallbackDataFn fn);

/* Identity and capabilities */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDeviceType(uint32_t deviceId, NerivoAPIDeviceType* type);
NERIVO_API_EXPORT NerivoAPICapabilities NerivoAPIGetDeviceCapabilities(NerivoAPIDeviceType type);
/* Goes by the device instead of its type and so includes the bits its hardware firmware adds, such
   as 0x200000 for the packet type filter. Like the function above it returns the mask itself, not
   a NerivoAPIRet. */
NERIVO_API_EXPORT NerivoAPICapabilities NerivoAPIGetDeviceCapabilitiesEx(uint32_t deviceId);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetVersions(uint32_t deviceId, NerivoAPIVersions* versions);
/* The [6] is documentation for the reader: the parameter is a plain pointer, so the compiler does
   not enforce that the buffer holds six bytes. */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDeviceMAC(uint32_t deviceId, uint8_t mac[6]);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDeviceExtraInfo(uint32_t deviceId, uint8_t* usbSpeed);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetHwFirmwaresDesc(uint32_t deviceId, NerivoAPIHwFirmwaresDesc* desc);

/* Settings */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDeviceFeatures(uint32_t deviceId, NerivoAPIDeviceFeatures* features);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetDeviceFeatures(uint32_t deviceId, const NerivoAPIDeviceFeatures* features);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDevicePortsSpeed(uint32_t deviceId, NerivoAPIPortsSpeed* speed);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetDevicePortsSpeed(uint32_t deviceId, const NerivoAPIPortsSpeed* speed);
/* Takes no settings of its own, so pass new values with NerivoAPISetDeviceFeatures first. */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISaveDeviceFeatures(uint32_t deviceId);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRestartDevice(uint32_t deviceId);

/* Link status */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetLinkStatus(uint32_t deviceId, NerivoAPILinkStatus* status);

/* Statistics and counters */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetStatistics(uint32_t deviceId, NerivoAPIStatistics* statistics);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetCounterV2(uint32_t deviceId, const NerivoAPICounterV2* counter);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetCounterV2(uint32_t deviceId, int32_t index, NerivoAPICounterV2* counter);

/* Packet filters */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetPacketFilter(uint32_t deviceId, const SimpleFilter* filter);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetPacketFilter(uint32_t deviceId, SimpleFilter* filter);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISavePacketFilter(uint32_t deviceId);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetDpiFilter(uint32_t deviceId, const NerivoAPIDpiFilter* filter);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetDpiFilter(uint32_t deviceId, NerivoAPIDpiFilter* filter);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISaveDpiFilter(uint32_t deviceId);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetPacketsTypeFilter(uint32_t deviceId, const NerivoAPIPacketsTypeFilter* filter);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetPacketsTypeFilter(uint32_t deviceId, NerivoAPIPacketsTypeFilter* filter);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISavePacketsTypeFilter(uint32_t deviceId);

/* Timing and GPS output */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetTimingTime(uint32_t deviceId, const NerivoAPITimingTime* time);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetTimingStatus(uint32_t deviceId, NerivoAPITimingStatus* status);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGPSOutputFlush(uint32_t deviceId);
/* The capacity goes in by value as size and the count comes back in bytesRead, so size can be
   reused unchanged for the next read. */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGPSOutputRead(uint32_t deviceId, uint8_t* buffer, int32_t size, int32_t* bytesRead);

/* Disk dump and memory capture */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIDiskDumpSetConfig(uint32_t deviceId, const NerivoAPIDiskDumpConfig* config);
/* Takes no configuration, so NerivoAPIDiskDumpSetConfig comes first. */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIDiskDumpStart(uint32_t deviceId);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIDiskDumpStop(uint32_t deviceId);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIDiskDumpGetStatus(uint32_t deviceId, NerivoAPIDiskDumpStatus* status);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIMemoryCaptureStart(uint32_t deviceId, int32_t mode);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIMemoryCaptureStop(uint32_t deviceId);
/* Here size is a pointer the call can write through, so set it anew before each call in a loop. */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIMemoryCaptureGet(uint32_t deviceId, uint8_t* buffer, int32_t* size);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIMemoryCaptureGetHeader(uint32_t deviceId, uint8_t* buffer, int32_t* size);

/* Firmware update */
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIFirmwareUpdateStart(uint32_t deviceId, const NerivoAPIWideChar* imagePath);
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIFirmwareUpdateGetProgress(uint32_t deviceId, int32_t* progress);

#ifdef __cplusplus
}
#endif

#endif /* NERIVO_API_H */
