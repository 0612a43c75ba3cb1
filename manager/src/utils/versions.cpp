/*
 * Packs four version parts into one word and compares, parses and prints such words. The major
 * part sits in the lowest byte, so comparing the words as plain integers would order them wrongly;
 * the comparisons take the bytes out from index 0 upwards.
 */
#include "utils/versions.h"

#include <QStringList>

namespace {

constexpr int kParts = 4;

uint8_t part(uint32_t version, int index) { return static_cast<uint8_t>(version >> (8 * index)); }

}  // namespace

uint32_t packVersion(const uint8_t parts[4]) {
    uint32_t version = 0;
    for (int index = 0; index < kParts; ++index) {
        version |= static_cast<uint32_t>(parts[index]) << (8 * index);
    }
    return version;
}

int compareVersionRange(uint32_t version, uint32_t minimum, uint32_t maximum) {
    for (int index = 0; index < kParts; ++index) {
        if (part(version, index) > part(maximum, index)) {
            return 1;
        }
        if (part(version, index) < part(minimum, index)) {
            return -1;
        }
    }
    return 0;
}

int compareVersions(uint32_t a, uint32_t b) {
    for (int index = 0; index < kParts; ++index) {
        if (part(a, index) != part(b, index)) {
            return part(a, index) > part(b, index) ? 1 : -1;
        }
    }
    return 0;
}

uint32_t parseVersion(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != kParts) {
        return 0;
    }
    uint8_t bytes[kParts];
    for (int index = 0; index < kParts; ++index) {
        bytes[index] = static_cast<uint8_t>(parts[index].trimmed().toUInt());
    }
    return packVersion(bytes);
}

QString formatVersion(uint32_t version) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(part(version, 0))
        .arg(part(version, 1))
        .arg(part(version, 2))
        .arg(part(version, 3));
}
