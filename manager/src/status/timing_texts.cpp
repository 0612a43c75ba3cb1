/*
 * Formats single values of a timing status as display texts or picture paths; the functions keep
 * no state and do not depend on each other.
 */
#include "status/timing_texts.h"

#include <QDate>
#include <QLocale>
#include <QTime>

// 1 is yellow and 2 is green; every other value, including unknown ones, falls back to red.
QString fixBullet(int32_t fixState) {
    switch (fixState) {
    case 1:
        return bullet::yellow;
    case 2:
        return bullet::green;
    default:
        return bullet::red;
    }
}

QString flagBullet(int32_t flag) { return flag == 1 ? bullet::green : bullet::red; }

QString satellitesText(const NerivoAPITimingStatus& status) {
    QString counts = QStringLiteral("GPS : %1 GLONASS : %2 Satellites used : %3\n")
                         .arg(status.gpsSatellites)
                         .arg(status.glonassSatellites)
                         .arg(status.usedSatellites);
    // The accuracy line appears only with a GPS PPS flag of 1, so the text has two or three lines,
    // each ending in a line break.
    if (status.gpsPps == 1) {
        counts += QStringLiteral("GPS PPS estimated accuracy : %1 ns\n").arg(status.precision);
    }
    return counts + QStringLiteral("Deviation from PPS : %1 ns\n").arg(status.deviation);
}

QString timeSourceText(NerivoAPITimeSource source) {
    switch (source) {
    case NerivoAPITimeSource_System:
        return QStringLiteral("System clock");
    case NerivoAPITimeSource_RTC:
        return QStringLiteral("RTC");
    case NerivoAPITimeSource_GPS:
        return QStringLiteral("GPS");
    case NerivoAPITimeSource_Manual:
        return QStringLiteral("Manual");
    case NerivoAPITimeSource_SNTP:
        return QStringLiteral("SNTP");
    default:
        return QString();
    }
}

QString deviceClockText(const NerivoAPITimingStatus& status) {
    // Values that form no valid date or time, such as month 0 or second 60, make that part of the
    // text empty.
    QDate date(status.year, status.month, status.day);
    QTime time(status.hour, status.minute, status.second);
    return QLocale().toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
           time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" (UTC)");
}

QString ppsDelayText(int sliderValue) {
    // One second divided by 2^32, about 0.233 ns. A slider value of 100 shows as "23.28 ns", and a
    // negative value keeps its sign.
    constexpr double kNanosecondsPerStep = 1000000000.0 / 4294967296.0;
    return QStringLiteral("%1 ns").arg(sliderValue * kNanosecondsPerStep, 0, 'f', 2);
}
