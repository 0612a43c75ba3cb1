#pragma once

// The manager's settings store as the manager itself writes it (QSettings),
// in the private home folder every server test runs with
// (private_environment.cpp).

#include <QSettings>
#include <QString>

namespace corvane::testing {

inline void clearManagerSettings() {
    QSettings settings(QStringLiteral("ambrel"), QStringLiteral("AmbrelManager"));
    settings.clear();
    settings.sync();
}

// deviceKey is the MAC text without colons.
inline void storeDeviceAlias(const QString& deviceKey, const QString& alias) {
    QSettings settings(QStringLiteral("ambrel"), QStringLiteral("AmbrelManager"));
    settings.beginGroup(QStringLiteral("DeviceConfig"));
    settings.beginGroup(deviceKey);
    settings.setValue(QStringLiteral("FriendlyName"), alias);
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

}  // namespace corvane::testing
