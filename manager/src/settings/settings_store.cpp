/*
 * Opens the settings store and maps devices to their groups in it. The friendly name functions
 * first turn the MAC text into a group name, then enter that group through SettingsGroup for one
 * key. A MAC text of the wrong length stops them before the store is touched.
 */
#include "settings/settings_store.h"

namespace {

// Twelve hexadecimal digits and five colons.
constexpr int kMacTextLength = 17;
const QString kFriendlyName = QStringLiteral("FriendlyName");

}  // namespace

std::unique_ptr<QSettings> openSettingsStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ambrel"),
                                       QStringLiteral("AmbrelManager"));
}

SettingsGroup::SettingsGroup(QSettings& settings, const QString& name) : settings_(settings) {
    settings_.beginGroup(name);
}

// Must match the beginGroup of the constructor; nested objects end in reverse order, which keeps
// the levels paired.
SettingsGroup::~SettingsGroup() { settings_.endGroup(); }

std::optional<QString> deviceGroup(const QString& mac) {
    if (mac.size() != kMacTextLength) {
        return std::nullopt;
    }
    // "00:11:22:33:44:55" becomes "DeviceConfig/001122334455". Only the length was tested, not the
    // characters. The colons are removed from a copy.
    return QStringLiteral("DeviceConfig/") + QString(mac).remove(QLatin1Char(':'));
}

QString readFriendlyName(QSettings& settings, const QString& mac) {
    const std::optional<QString> group = deviceGroup(mac);
    if (!group) {
        return QString::fromLatin1(kBadMacAlias);
    }
    SettingsGroup device(settings, *group);
    return settings.value(kFriendlyName, QString::fromLatin1(kDefaultFriendlyName)).toString();
}

bool writeFriendlyName(QSettings& settings, const QString& mac, const QString& alias) {
    const std::optional<QString> group = deviceGroup(mac);
    if (!group) {
        return false;
    }
    {
        SettingsGroup device(settings, *group);
        settings.setValue(kFriendlyName, alias);
    }
    settings.sync();
    return true;
}
