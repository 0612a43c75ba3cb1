#include "core/window_screenshot.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Long enough for the first layout and paint.
constexpr int kDelayMs = 500;

}  // namespace

void scheduleWindowScreenshot(QWidget* window) {
    QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QTimer::singleShot(kDelayMs, window, [window, folder] {
        QString path = QDir(folder).filePath(QStringLiteral("AmbrelManager.png"));
        QImage picture = window->grab().toImage();
        // The title bar is not in the picture; its text goes along with it.
        picture.setText(QStringLiteral("Title"), window->windowTitle());
        // Whole or not at all: someone may be waiting for the file.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
            std::fprintf(stderr, "Unable to save the window picture %s\n", qPrintable(path));
        }
    });
}
