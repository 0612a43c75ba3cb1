#pragma once

// The manager's settings store: one QSettings of organization "ambrel" and
// application "AmbrelManager" in the native format (on Linux the INI file
// $XDG_CONFIG_HOME/ambrel/AmbrelManager.conf, which the capture server reads
// device aliases from). Helpers for its groups and per-device keys.

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

std::unique_ptr<QSettings> openSettingsStore();

// Enters a group for its own lifetime, so every reader leaves the store at
// the level it found it.
class SettingsGroup {
public:
    SettingsGroup(QSettings& settings, const QString& name);
    ~SettingsGroup();
    SettingsGroup(const SettingsGroup&) = delete;
    SettingsGroup& operator=(const SettingsGroup&) = delete;

private:
    QSettings& settings_;
};

// A device's group: "DeviceConfig/" + its MAC text without colons. None for a
// MAC text of any length but 17, which reads and writes nothing.
std::optional<QString> deviceGroup(const QString& mac);

// Friendly names under DeviceConfig/<device key>/FriendlyName.
inline constexpr const char* kDefaultFriendlyName = "Nerivo";
inline constexpr const char* kBadMacAlias = "Bad MAC address";
QString readFriendlyName(QSettings& settings, const QString& mac);
// False when the MAC text stores nothing; otherwise written and synced.
bool writeFriendlyName(QSettings& settings, const QString& mac, const QString& alias);
