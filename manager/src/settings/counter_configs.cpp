/*
 * Converts counter records to and from settings keys, and builds or corrects such records. The ten
 * conditions are handled through one table of key names and member pointers, which reading,
 * writing, normalising and the reserved record all walk. Address bytes pass through a text form
 * with one function for each direction. Reading does not correct anything, so a stored record has
 * to go through normaliseCounterConfig to get its number and valid ranges. The caller selects the
 * counter's group beforehand, since the keys here are relative.
 */
#include "settings/counter_configs.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

using State = NerivoAPIState NerivoAPICounterV2::*;

// Ties a store key to the record field it fills. A condition added to the table is thereby read,
// written, normalised and defaulted without further code; renaming a key would orphan the values
// already stored under it.
struct ConditionKey {
    const char* key;
    State field;
};

// In the order they are written.
const ConditionKey kConditions[] = {
    {"isIPv4", &NerivoAPICounterV2::isIPv4},     {"isIPv6", &NerivoAPICounterV2::isIPv6},
    {"isbcast", &NerivoAPICounterV2::isbcast},   {"ismcast", &NerivoAPICounterV2::ismcast},
    {"isucast", &NerivoAPICounterV2::isucast},   {"isicmp", &NerivoAPICounterV2::isicmp},
    {"isudp", &NerivoAPICounterV2::isudp},       {"istcp", &NerivoAPICounterV2::istcp},
    {"iscrcValid", &NerivoAPICounterV2::iscrcValid}, {"isDropped", &NerivoAPICounterV2::isDropped},
};

bool isTriState(int32_t value) { return value >= -1 && value <= 1; }

QString keyOf(const char* name) { return QString::fromLatin1(name); }

int readInt(const QSettings& settings, const char* key, int fallback) {
    return settings.value(keyOf(key), fallback).toInt();
}

}  // namespace

QString counterBytesText(const uint8_t (&bytes)[kCounterAddressBytes]) {
    QString text = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15 %16");
    for (uint8_t byte : bytes) {
        // Each arg call fills the lowest-numbered marker left, so the sixteen calls go from %1 to
        // %16 in byte order. The inserted digits contain no percent sign and cannot form a new
        // marker. Width 2 with a fill of 0 turns 1 into "01".
        text = text.arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

void counterBytesFromText(const QString& text, uint8_t (&bytes)[kCounterAddressBytes]) {
    // Cleared before the count is checked, so the early return leaves zeros and not the caller's
    // old bytes.
    std::fill(std::begin(bytes), std::end(bytes), 0);
    // Empty parts are kept on purpose: a doubled space adds a part, the count becomes 17 and the
    // whole text is refused, where skipping it would hide the irregularity.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != static_cast<int>(kCounterAddressBytes)) {
        return;
    }
    for (size_t i = 0; i < kCounterAddressBytes; ++i) {
        // A part such as "1a8" is masked to a8; a part that fails to parse gives 0 without
        // affecting its neighbours.
        bytes[i] = static_cast<uint8_t>(parts[static_cast<int>(i)].toUInt(nullptr, 16) & 0xFF);
    }
}

// Works on its own copy, so the caller's record is unchanged and the result must be used.
NerivoAPICounterV2 normaliseCounterConfig(NerivoAPICounterV2 config, int number) {
    config.index = number;
    for (const ConditionKey& condition : kConditions) {
        if (!isTriState(config.*condition.field)) {
            config.*condition.field = NerivoAPIState_DontCare;
        }
    }
    if (config.sizeMode < -1 || config.sizeMode > 2) {
        config.sizeMode = -1;
    }
    if (config.mode != 0 && config.mode != 1) {
        config.mode = 0;
    }
    return config;
}

NerivoAPICounterV2 droppedPacketsCounterConfig() {
    NerivoAPICounterV2 config{};
    config.index = kDroppedPacketsCounter;
    for (const ConditionKey& condition : kConditions) {
        config.*condition.field = NerivoAPIState_DontCare;
    }
    // Has to follow the loop, which sets this condition to "does not matter" along with the
    // others.
    config.isDropped = 1;
    config.sizeMode = -1;
    config.port1 = 1;
    config.port2 = 1;
    return config;
}

// The index is not stored and stays 0 here. The hidden flag is stored in the same group but is not
// part of the record, so it is not read either.
NerivoAPICounterV2 readCounterConfig(const QSettings& settings) {
    NerivoAPICounterV2 config{};
    for (const ConditionKey& condition : kConditions) {
        config.*condition.field = readInt(settings, condition.key, NerivoAPIState_DontCare);
    }
    config.size = readInt(settings, "size", 0);
    config.sizeMode = readInt(settings, "sizeMode", -1);
    const uint8_t zero[kCounterAddressBytes] = {};
    const QString zeroText = counterBytesText(zero);
    counterBytesFromText(settings.value(keyOf("ip"), zeroText).toString(), config.ip);
    counterBytesFromText(settings.value(keyOf("ipMask"), zeroText).toString(), config.ipMask);
    config.port1 = readInt(settings, "port1", 0);
    config.port2 = readInt(settings, "port2", 0);
    config.mode = readInt(settings, "mode", 0);
    return config;
}

void writeCounterConfig(QSettings& settings, const NerivoAPICounterV2& config, bool hidden) {
    for (const ConditionKey& condition : kConditions) {
        settings.setValue(keyOf(condition.key), config.*condition.field);
    }
    settings.setValue(keyOf("size"), config.size);
    settings.setValue(keyOf("sizeMode"), config.sizeMode);
    settings.setValue(keyOf("ip"), counterBytesText(config.ip));
    settings.setValue(keyOf("ipMask"), counterBytesText(config.ipMask));
    settings.setValue(keyOf("port1"), config.port1);
    settings.setValue(keyOf("port2"), config.port2);
    settings.setValue(keyOf("mode"), config.mode);
    settings.setValue(keyOf("hidden"), hidden ? 1 : 0);
}
