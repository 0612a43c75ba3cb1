#pragma once

// What the Timing page shows of a timing status record, as texts and bullet
// pictures.

#include "NerivoAPI.h"

#include <QString>

namespace bullet {
inline const QString green = QStringLiteral(":/gps/green.png");
inline const QString yellow = QStringLiteral(":/gps/yellow.png");
inline const QString red = QStringLiteral(":/gps/red.png");
}  // namespace bullet

QString fixBullet(int32_t fixState);
// Green for a flag of 1, red otherwise.
QString flagBullet(int32_t flag);

QString satellitesText(const NerivoAPITimingStatus& status);

// The clock's source; empty for None and unknown values.
QString timeSourceText(NerivoAPITimeSource source);

// The device's UTC clock: the default locale's short date, then the time.
QString deviceClockText(const NerivoAPITimingStatus& status);

// The PPS compensation slider counts minus the compensation in 2^-32 s.
QString ppsDelayText(int sliderValue);
