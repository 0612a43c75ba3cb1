// The device alias, read from the manager's own settings store through
// QSettings, so the format is whatever the manager writes.

#include "core/utils.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

// The manager's limit for an alias, its terminator included.
constexpr int kAliasBufferBytes = 512;

}  // namespace

std::string getDeviceFriendlyName(const std::string& mac) {
    QString deviceKey = QString::fromStdString(mac).remove(QLatin1Char(':'));
    QSettings settings(QStringLiteral("ambrel"), QStringLiteral("AmbrelManager"));
    QVariant alias = settings.value(QStringLiteral("DeviceConfig/") + deviceKey + QStringLiteral("/FriendlyName"));
    if (!alias.isValid()) {
        return "";
    }
    QByteArray text = alias.toString().toUtf8();
    if (text.size() >= kAliasBufferBytes) {
        return "";
    }
    return text.toStdString();
}
