/*
 * Prepares process-wide state: Qt's type registry and the C library's locale.
 */
#include "core/manager_process.h"

#include "device/nerivodevice.h"
#include "device/statsthreadinfo.h"

#include <QMetaType>

#include <clocale>

void registerManagerMetaTypes() {
    qRegisterMetaType<StatsThreadInfo>("StatsThreadInfo");
    qRegisterMetaType<NerivoDevice>("NerivoDevice");
}

void pinNumberAndTimeFormats() {
    // Under a German locale, for example, printf would write 1.5 as "1,5".
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
}
