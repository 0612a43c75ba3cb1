#include "utils/paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kUserProfile = QStringLiteral("USERPROFILE");

}  // namespace

QString expandUserProfilePath(const QString& path) {
    if (!path.startsWith(kUserProfile, Qt::CaseSensitive)) {
        return path;
    }
    QString expanded = path;
    expanded.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return expanded.replace(0, kUserProfile.size(), QDir::homePath());
}

bool isExistingFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}
