#pragma once

// What the store keeps of direct captures and of the suite's folders: the
// last output file, the two suite folders and the limits last used.

#include <QSettings>
#include <QString>

#include <optional>

// LastLocations/DirectCapture; default capture.pcapng in the documents
// folder, with native separators.
QString readDirectCaptureFile(QSettings& settings);
void writeDirectCaptureFile(QSettings& settings, const QString& path);

struct SuiteFolders {
    QString captures;
    QString analyzedCaptures;
};

// AmbrelLastLocations. A folder stored as the profile-relative default
// without its USERPROFILE start (as an older manager wrote it) is replaced in
// the store by the expanded default.
SuiteFolders readSuiteFolders(QSettings& settings);

struct CaptureLimits {
    bool limitsChecked = false;
    bool durationLimitChecked = false;
    bool sizeLimitChecked = false;
    bool loop = false;
    int size = 0;
    int fileCount = 0;
    int loopFileCount = 0;
    int fileDuration = 0;
    std::optional<int> bufferSize;  // none: the slider keeps its value
};

// LastCaptureValues.
CaptureLimits readCaptureLimits(QSettings& settings);

// Both, then sync.
void writeCaptureSettings(QSettings& settings, const SuiteFolders& folders, const CaptureLimits& limits);
