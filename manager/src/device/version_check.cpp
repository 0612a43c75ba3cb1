/*
 * Compares a version with a fixed range and, outside it, builds the title and text of a refusal.
 * Both public checks go through check() and differ only in the table entry they pass; an empty
 * optional means the version is accepted.
 */
#include "device/version_check.h"

#include "utils/versions.h"

namespace {

// Texts are read as Latin-1, and tooOld and tooRecent must end in a newline because the version
// details are appended directly.
struct SupportedRange {
    const char* minimum;
    const char* maximum;
    const char* title;
    const char* tooOld;
    const char* tooRecent;
};

const SupportedRange kDriverRange = {
    "0.1.3.48", "0.1.3.64", "Wrong driver version",
    "Nerivo Manager has detected that your devices uses an old driver version.\nPlease update it to use your "
    "device.\n",
    "Nerivo Manager has detected that your devices uses a driver that is too recent.\nPlease update Nerivo Manager "
    "to use your device.\n"};

const SupportedRange kLibraryRange = {
    "2.3.13.0", "2.3.99.0", "Wrong API version",
    "Nerivo Manager has detected that you are using an old API version.\nPlease update it to use your device.\n",
    "Nerivo Manager has detected that you are using an API that is too recent.\nPlease update Nerivo Manager to use "
    "your device.\n"};

std::optional<VersionRefusal> check(const SupportedRange& range, uint32_t version) {
    const QString minimum = QString::fromLatin1(range.minimum);
    const QString maximum = QString::fromLatin1(range.maximum);
    const int position = compareVersionRange(version, parseVersion(minimum), parseVersion(maximum));
    if (position == 0) {
        return std::nullopt;
    }
    const QString details = QStringLiteral("Current version : ") + formatVersion(version) +
                            QStringLiteral("\nRequired version : ") + minimum + QLatin1Char('-') + maximum;
    return VersionRefusal{QString::fromLatin1(range.title),
                          QString::fromLatin1(position < 0 ? range.tooOld : range.tooRecent) + details};
}

}  // namespace

std::optional<VersionRefusal> checkDriverVersion(uint32_t driverVersion) { return check(kDriverRange, driverVersion); }

std::optional<VersionRefusal> checkLibraryVersion(uint32_t libraryVersion) {
    return check(kLibraryRange, libraryVersion);
}
