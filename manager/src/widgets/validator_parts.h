#pragma once

// One part of an address being typed, as both address validators judge it:
// empty (still to come), one or two asterisks, or a number in `base` not
// above 255 and not longer than `maxLength` characters.

#include <QString>

inline bool isAddressPartOnTheWay(const QString& part, int base, int maxLength) {
    if (part.isEmpty() || part == QLatin1String("*") || part == QLatin1String("**")) {
        return true;
    }
    bool number = false;
    int value = part.toInt(&number, base);
    return number && value <= 255 && part.size() <= maxLength;
}
