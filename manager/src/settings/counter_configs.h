#pragma once

// How the configurations of a device's sixteen configurable counters live in
// the settings store: one group per counter, one key per field of the
// record, the address bytes as text. What is read is brought back into the
// ranges the device knows, so a hand-edited store never sends it nonsense.

#include <NerivoAPI.h>

#include <QSettings>
#include <QString>

#include <cstddef>
#include <cstdint>

inline constexpr int kCounterV2Count = 16;
// Counters 0 to 14 are the user's; the last one always counts the packets
// the device drops.
inline constexpr int kDroppedPacketsCounter = 15;
inline constexpr size_t kCounterAddressBytes = 16;

// "01 00 a8 c0 00 ...": the sixteen bytes in field order, two lowercase
// hexadecimal digits each, separated by single spaces.
QString counterBytesText(const uint8_t (&bytes)[kCounterAddressBytes]);
// The bytes of such a text; all zero unless splitting at every single space
// gives exactly sixteen parts. A part that is no hexadecimal number is 0, a
// larger number keeps its low 8 bits.
void counterBytesFromText(const QString& text, uint8_t (&bytes)[kCounterAddressBytes]);

// The record as counter `number`: a condition other than -1, 0 or 1 does not
// matter (-1), a size mode outside -1 to 2 is any size (-1), a mode other
// than 1 counts packets (0). Size, ports and address bytes are kept.
NerivoAPICounterV2 normaliseCounterConfig(NerivoAPICounterV2 config, int number);

// The reserved counter's fixed record: dropped packets of both ports.
NerivoAPICounterV2 droppedPacketsCounterConfig();

// The record stored in the current group, absent keys at their defaults
// (conditions -1, size 0, size mode -1, address bytes 0, ports and mode 0);
// not normalised.
NerivoAPICounterV2 readCounterConfig(const QSettings& settings);
// Writes the record and the hidden flag into the current group.
void writeCounterConfig(QSettings& settings, const NerivoAPICounterV2& config, bool hidden);
