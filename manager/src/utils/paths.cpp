/*
 * Expands profile paths, tests for files and picks a value from the environment, the settings or a
 * fallback, in that order. A variable set to an empty text counts as unset.
 */
#include "utils/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kUserProfile = QStringLiteral("USERPROFILE");

}  // namespace

QString expandUserProfilePath(const QString& path) {
    if (!path.startsWith(kUserProfile, Qt::CaseSensitive)) {
        return path;
    }
    QString expanded = path;
    // Separators change before the home folder goes in, so its own characters stay untouched. With
    // the home /home/u, "USERPROFILE\a\b" becomes "/home/u/a/b".
    expanded.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return expanded.replace(0, kUserProfile.size(), QDir::homePath());
}

bool isExistingFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QString environmentOrSetting(const char* variable, const QString& key, const QString& fallback) {
    const QString chosen = qEnvironmentVariable(variable);
    if (!chosen.isEmpty()) {
        return chosen;
    }
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ambrel"),
                       QStringLiteral("AmbrelManager"));
    return settings.value(key, fallback).toString();
}
