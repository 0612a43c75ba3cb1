/*
 * Dispatches a row's columns to handlers by name and turns their texts into values, with a
 * fallback where no number can be read.
 */
#include "index/sql_types.h"

#include <charconv>
#include <cstring>

namespace {

template <typename Number>
Number leadingNumber(const char* value, Number fallback) {
    if (value == nullptr) {
        return fallback;
    }
    Number number = 0;
    // Text after the digits is ignored, so "12ab" gives 12; for an unsigned Number "-5" gives the
    // fallback.
    const auto [end, error] = std::from_chars(value, value + std::strlen(value), number);
    return error == std::errc() ? number : fallback;
}

}  // namespace

void readColumns(int columnCount, const char* const* values, const char* const* names, ColumnHandlers handlers) {
    for (int column = 0; column < columnCount; ++column) {
        for (const auto& [name, handle] : handlers) {
            if (std::strcmp(names[column], name) == 0) {
                // The value may be null here, so each handler must cope with a SQL NULL.
                handle(values[column]);
                break;
            }
        }
    }
}

std::string textColumn(const char* value) {
    return value == nullptr ? std::string() : std::string(value);
}

uint64_t unsignedColumn(const char* value) {
    return leadingNumber<uint64_t>(value, 0);
}

int64_t signedColumn(const char* value, int64_t fallback) {
    return leadingNumber<int64_t>(value, fallback);
}
