/*
 * Loads and saves three groups of the settings store: the direct capture file, the suite's two
 * folders and the capture limits. The public functions enter their groups through a SettingsGroup,
 * so keys are relative to the group and the store is back at the caller's level when they return.
 * Absent keys read as defaults, apart from the buffer size, which stays empty. Reading the folders
 * may also write, because old entries are repaired first. The writers leave their groups and then
 * sync once.
 */
#include "settings/capture_settings.h"

#include "settings/settings_store.h"
#include "utils/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QString kLastLocations = QStringLiteral("LastLocations");
const QString kDirectCapture = QStringLiteral("DirectCapture");
const QString kSuiteLocations = QStringLiteral("AmbrelLastLocations");
const QString kCapturesKey = QStringLiteral("AmbrelCaptureDirectory");
const QString kAnalyzedKey = QStringLiteral("AmbrelAnalyzedCapturesDirectory");
// Both defaults are templates, not usable paths: they go through expandUserProfilePath before use,
// and repairFolder relies on their starting with USERPROFILE.
const QString kCapturesDefault = QStringLiteral("USERPROFILE\\Documents\\Ambrel\\captures");
const QString kAnalyzedDefault = QStringLiteral("USERPROFILE\\Documents\\Ambrel\\analyzed_captures");
const QString kCaptureValues = QStringLiteral("LastCaptureValues");

// A folder stored as its default without the leading USERPROFILE.
void repairFolder(QSettings& settings, const QString& key, const QString& profileDefault) {
    const QString expanded = expandUserProfilePath(profileDefault);
    // Cutting the 11 characters of USERPROFILE from the captures default leaves
    // "\Documents\Ambrel\captures". Only a stored text exactly equal to that is replaced, so a
    // folder chosen by the user stays as it is. An absent key is compared as the expanded default.
    if (settings.value(key, expanded).toString() == profileDefault.mid(int(qstrlen("USERPROFILE")))) {
        settings.setValue(key, expanded);
    }
}

// Some integer keys are read as numbers with a fraction.
int truncatedNumber(const QVariant& value) { return static_cast<int>(value.toDouble()); }

}  // namespace

QString readDirectCaptureFile(QSettings& settings) {
    const QString fallback = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/capture.pcapng"));
    SettingsGroup group(settings, kLastLocations);
    return settings.value(kDirectCapture, fallback).toString();
}

void writeDirectCaptureFile(QSettings& settings, const QString& path) {
    {
        SettingsGroup group(settings, kLastLocations);
        settings.setValue(kDirectCapture, path);
    }
    // Pushes the change to permanent storage now instead of at a later flush, so other readers of
    // the store can see it.
    settings.sync();
}

SuiteFolders readSuiteFolders(QSettings& settings) {
    SettingsGroup group(settings, kSuiteLocations);
    // The repairs use bare keys, so they must run inside the group, and before the reads below so
    // that these return the repaired paths.
    repairFolder(settings, kCapturesKey, kCapturesDefault);
    repairFolder(settings, kAnalyzedKey, kAnalyzedDefault);
    return {settings.value(kCapturesKey, expandUserProfilePath(kCapturesDefault)).toString(),
            settings.value(kAnalyzedKey, expandUserProfilePath(kAnalyzedDefault)).toString()};
}

// Nothing is checked against a range here: a negative number passes through, and text that is no
// number reads as 0.
CaptureLimits readCaptureLimits(QSettings& settings) {
    SettingsGroup group(settings, kCaptureValues);
    CaptureLimits limits;
    limits.limitsChecked = settings.value(QStringLiteral("LimitsChecked"), false).toBool();
    limits.durationLimitChecked = settings.value(QStringLiteral("DurationLimitChecked"), false).toBool();
    // The duration limit wins: the size limit is not even read beside it.
    limits.sizeLimitChecked =
        !limits.durationLimitChecked && settings.value(QStringLiteral("SizeLimitChecked"), false).toBool();
    limits.loop = settings.value(QStringLiteral("Loop"), false).toBool();
    // Going through double accepts a stored "12.7", which becomes 12; toInt on that text would
    // fail and give 0.
    limits.size = truncatedNumber(settings.value(QStringLiteral("Size"), 0));
    limits.fileCount = settings.value(QStringLiteral("NFiles"), 0).toInt();
    limits.loopFileCount = settings.value(QStringLiteral("NFilesLoop"), 0).toInt();
    limits.fileDuration = settings.value(QStringLiteral("FileDuration"), 0).toInt();
    // Presence is tested first because a default of 0 could not be told apart from a stored 0.
    if (settings.contains(QStringLiteral("BufferSize"))) {
        limits.bufferSize = truncatedNumber(settings.value(QStringLiteral("BufferSize")));
    }
    return limits;
}

void writeCaptureSettings(QSettings& settings, const SuiteFolders& folders, const CaptureLimits& limits) {
    {
        SettingsGroup group(settings, kSuiteLocations);
        settings.setValue(kCapturesKey, folders.captures);
        settings.setValue(kAnalyzedKey, folders.analyzedCaptures);
    }
    {
        SettingsGroup group(settings, kCaptureValues);
        settings.setValue(QStringLiteral("LimitsChecked"), limits.limitsChecked);
        settings.setValue(QStringLiteral("DurationLimitChecked"), limits.durationLimitChecked);
        settings.setValue(QStringLiteral("SizeLimitChecked"), limits.sizeLimitChecked);
        settings.setValue(QStringLiteral("Loop"), limits.loop);
        settings.setValue(QStringLiteral("Size"), limits.size);
        settings.setValue(QStringLiteral("NFiles"), limits.fileCount);
        settings.setValue(QStringLiteral("NFilesLoop"), limits.loopFileCount);
        settings.setValue(QStringLiteral("FileDuration"), limits.fileDuration);
        // The key is written even when there is no buffer size; it then holds 0.
        settings.setValue(QStringLiteral("BufferSize"), limits.bufferSize.value_or(0));
    }
    settings.sync();
}
