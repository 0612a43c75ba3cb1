/*
 * Looks up the NTP server setting, trying the sources in order of precedence.
 */
#include "core/ntp_server.h"

#include <QSettings>

#include <cstdlib>

std::string ntpServerSetting() {
    // A variable that is set but empty counts as unset.
    if (const char* chosen = std::getenv("AMBREL_NTP_SERVER"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "ambrel", "AmbrelManager");
    return settings.value("Timing/NtpServer", "pool.ntp.org").toString().toStdString();
}
