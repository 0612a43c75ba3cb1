#include "core/window_screenshot.h"

#include <QDir>
#include <QPixmap>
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
        if (!window->grab().save(path, "PNG")) {
            std::fprintf(stderr, "Unable to save the window picture %s\n", qPrintable(path));
        }
    });
}
