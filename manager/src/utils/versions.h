#pragma once

// Packed versions: four 8-bit parts in one word, the first part of the dotted
// text (the major number) in the least significant byte, as the device
// library reports its own version.

#include <QString>

#include <cstdint>

// The word of four parts given major first.
uint32_t packVersion(const uint8_t parts[4]);

// 1 when a part of version lies above the same part of maximum, -1 when below
// that of minimum, checked part by part from the major one; 0 when every part
// passes. Each part is tested on its own, so 2.3.50.1 is above 2.3.99.0.
int compareVersionRange(uint32_t version, uint32_t minimum, uint32_t maximum);

// An ordinary ordering, major part first: 1 when a is newer, -1 when older.
int compareVersions(uint32_t a, uint32_t b);

// Four decimal parts joined by "."; 0 unless there are exactly four parts. A
// part that is no number counts as 0; each keeps its low 8 bits.
uint32_t parseVersion(const QString& text);

// "a.b.c.d", major first.
QString formatVersion(uint32_t version);
