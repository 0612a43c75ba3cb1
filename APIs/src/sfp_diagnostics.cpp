/*
 * Turns the raw diagnostics page of an SFP module into temperature, voltage, bias current and
 * optical power, with their alarm and warning limits and a flag word. The caller first classifies
 * the module with diagnosticTypeOf and passes the result to decodeDiagnostics, which picks
 * internal or external calibration from it. Readings and limits then go through the same
 * conversion, so they can be compared directly. Every output is zeroed first, so a module without
 * diagnostics, or without alarm support, leaves zeros instead of stale values.
 */
#include "sfp_diagnostics.h"

#include "byte_codec.h"

#include <cstring>

namespace nerivo::detail {

namespace {

// The order is part of the format: it indexes the measurements, the threshold blocks, the
// calibration arrays and the bits of the flag word.
enum Quantity : size_t { Temperature, Vcc, TxBias, TxPower, RxPower, QuantityCount };
static_assert(QuantityCount == NERIVO_API_SFP_THRESHOLDS);

// A2h layout: per quantity four thresholds of two bytes, in this order.
constexpr size_t kThresholdStride = 8;
constexpr size_t kHighAlarm = 0, kLowAlarm = 2, kHighWarning = 4, kLowWarning = 6;
constexpr size_t kMeasurements = 96;
// Five coefficients of four bytes fill 56 to 75, right up to the slopes at 76.
constexpr size_t kRxPowerCoefficients = 56;  // P4 first, four bytes each
constexpr size_t kSlopesAndOffsets = 76;     // bias, TX power, temperature, VCC
constexpr size_t kStatusControl = 110;
constexpr size_t kAlarmFlags = 112;
constexpr size_t kWarningFlags = 116;

// Units of one raw step: 1/256 degree Celsius, 100 microvolts, 2
// microamperes, 0.1 microwatt.
constexpr double kStepsPerUnit[QuantityCount] = {256.0, 10000.0, 500.0, 10000.0, 10000.0};

// value = slope * raw + offset, both in the quantity's raw steps; the
// receive power is a polynomial in the raw reading instead.
struct Calibration {
    double slope[QuantityCount] = {1.0, 1.0, 1.0, 1.0, 1.0};
    double offset[QuantityCount] = {};
    double rxPower[5] = {0.0, 1.0, 0.0, 0.0, 0.0};  // P0 .. P4

    static Calibration internal() { return Calibration{}; }

    // Each slope and offset pair takes four bytes, so temperature, third in the page's order, has
    // its slope at 84 and its offset at 86. A slope of 0x0180 is 1.5. The receive power slope
    // keeps its default because value() uses the polynomial for that quantity.
    static Calibration external(const std::array<uint8_t, kSfpA2Size>& a2) {
        Calibration calibration;
        const Quantity order[] = {TxBias, TxPower, Temperature, Vcc};
        for (size_t i = 0; i < 4; ++i) {
            const uint8_t* at = a2.data() + kSlopesAndOffsets + 4 * i;
            calibration.slope[order[i]] = loadBE<uint16_t>(at) / 256.0;  // unsigned 8.8 fixed point
            calibration.offset[order[i]] = static_cast<int16_t>(loadBE<uint16_t>(at + 2));
        }
        for (size_t power = 0; power < 5; ++power) {
            // The page stores the highest power first, so the index is reversed: P4 comes from
            // byte 56 and P0 from byte 72.
            calibration.rxPower[4 - power] = decodeBigEndianFloat(a2.data() + kRxPowerCoefficients + 4 * power);
        }
        return calibration;
    }

    // A temperature of 0x1980 is 6528 steps, or 25.5 degrees, and 0xFF00 is -256 steps, or -1
    // degree. With internal calibration a supply reading of 33000 gives 3.3 volts.
    float value(Quantity quantity, uint16_t raw) const {
        // Only the temperature is signed.
        const double reading = quantity == Temperature ? static_cast<int16_t>(raw) : raw;
        double steps;
        if (quantity == RxPower) {
            steps = 0.0;
            // Horner's scheme from P4 down to P0. The decrement inside the condition lets the
            // unsigned index reach 0 without wrapping. The default coefficients, P1 = 1 and the
            // rest 0, return the reading unchanged.
            for (size_t power = 5; power-- > 0;) {
                steps = steps * reading + rxPower[power];
            }
        } else {
            steps = slope[quantity] * reading + offset[quantity];
        }
        return static_cast<float>(steps / kStepsPerUnit[quantity]);
    }
};

uint16_t rawAt(const std::array<uint8_t, kSfpA2Size>& a2, size_t offset) { return loadBE<uint16_t>(a2.data() + offset); }

// Alarm and warning bits of each quantity: byte 112 (116 for warnings)
// holds temperature, VCC, bias and TX power, byte 113 (117) RX power; each
// quantity has a high and a low bit.
struct FlagSource {
    size_t byte;
    uint8_t mask;
};
constexpr FlagSource kQuantityFlags[QuantityCount] = {{0, 0xC0}, {0, 0x30}, {0, 0x0C}, {0, 0x03}, {1, 0xC0}};

// Bits 0-4 are alarms and 5-9 warnings, in Quantity order; 10-12 are pin states. High and low
// share one bit: 0x40 in byte 112 sets bit 0, and 0x80 in byte 117 sets bit 9.
uint32_t decodeFlags(const std::array<uint8_t, kSfpA2Size>& a2) {
    uint32_t flags = 0;
    for (size_t q = 0; q < QuantityCount; ++q) {
        if (a2[kAlarmFlags + kQuantityFlags[q].byte] & kQuantityFlags[q].mask) {
            flags |= 1u << q;
        }
        if (a2[kWarningFlags + kQuantityFlags[q].byte] & kQuantityFlags[q].mask) {
            flags |= 1u << (QuantityCount + q);
        }
    }
    const uint8_t status = a2[kStatusControl];
    if (status & 0x80) flags |= 1u << 10;  // TX_DISABLE state
    if (status & 0x04) flags |= 1u << 11;  // TX_FAULT state
    if (status & 0x02) flags |= 1u << 12;  // RX_LOS state
    return flags;
}

}  // namespace

// Internal calibration wins when both bits are set. Type 0x68 gives 0 (internal, average power),
// 0x50 gives 3 (external, not average), and 4 means no usable diagnostics.
int32_t diagnosticTypeOf(uint8_t type) {
    const bool implemented = type & 0x40;
    const bool internal = type & 0x20;
    const bool external = type & 0x10;
    const bool averagePower = type & 0x08;
    if (implemented && internal) {
        return averagePower ? 0 : 1;
    }
    if (implemented && external) {
        return averagePower ? 2 : 3;
    }
    return 4;
}

void decodeDiagnostics(int32_t diagnosticType, uint8_t enhancedOptions, const std::array<uint8_t, kSfpA2Size>& a2,
                       SfpModuleRecord& module) {
    // Must follow the Quantity order, since the loop below pairs entry q with the reading at byte
    // 96 + 2 * q.
    float* measurements[QuantityCount] = {&module.temperature, &module.vcc, &module.txBias, &module.txPower,
                                          &module.rxPower};
    for (float* measurement : measurements) {
        *measurement = 0.0f;
    }
    std::memset(module.lowAlarm, 0, sizeof module.lowAlarm);
    std::memset(module.lowWarning, 0, sizeof module.lowWarning);
    std::memset(module.highAlarm, 0, sizeof module.highAlarm);
    std::memset(module.highWarning, 0, sizeof module.highWarning);
    module.flags = 0;
    // Stops type 4 here, before any calibration data is read from the page.
    if (diagnosticType < 0 || diagnosticType > 3) {
        return;
    }

    const Calibration calibration = diagnosticType <= 1 ? Calibration::internal() : Calibration::external(a2);
    for (size_t q = 0; q < QuantityCount; ++q) {
        const Quantity quantity = static_cast<Quantity>(q);
        *measurements[q] = calibration.value(quantity, rawAt(a2, kMeasurements + 2 * q));
    }
    // Without this option bit the measurements stand, but limits and the whole flag word stay
    // zero.
    const bool alarmsAndWarnings = enhancedOptions & 0x80;
    if (!alarmsAndWarnings) {
        return;
    }
    for (size_t q = 0; q < QuantityCount; ++q) {
        const Quantity quantity = static_cast<Quantity>(q);
        // Transmit bias is quantity 2, so its limits start at byte 16 and its low warning is at
        // 22.
        const size_t base = kThresholdStride * q;
        module.highAlarm[q] = calibration.value(quantity, rawAt(a2, base + kHighAlarm));
        module.lowAlarm[q] = calibration.value(quantity, rawAt(a2, base + kLowAlarm));
        module.highWarning[q] = calibration.value(quantity, rawAt(a2, base + kHighWarning));
        module.lowWarning[q] = calibration.value(quantity, rawAt(a2, base + kLowWarning));
    }
    module.flags = decodeFlags(a2);
}

// Needs four readable bytes at any alignment; memcpy reinterprets the bits without breaking
// aliasing rules. 0x3F800000 becomes 1.0.
float decodeBigEndianFloat(const uint8_t* bytes) {
    const uint32_t bits = loadBE<uint32_t>(bytes);
    float value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace nerivo::detail
