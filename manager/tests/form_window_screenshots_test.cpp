// Pictures of the real window, one per page, for a person to look at: the
// window as the program builds it, each page made current and the whole
// window grabbed into $FORM_SCREENSHOT_DIR (default: form_screenshots).
// Run under Xvfb with QT_QPA_PLATFORM=xcb to see it as a desktop draws it.

#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

TEST(FormWindowScreenshots, EveryPageOfTheRealWindowIsGrabbed) {
    ::setenv("NERIVO_CONTROL_DEVICE", QDir::temp().filePath("absent.sock").toLocal8Bit().constData(), 1);
    const QDir folder = manager_testing::screenshotFolder();
    {
        MainWindow window;
        window.show();
        QTabWidget* tabs = window.form()->tabWidget;
        // Without a device the window offers only three pages; the pictures
        // show every page the form built.
        ASSERT_EQ(window.pages().size(), 12);
        tabs->clear();
        for (int index = 0; index < window.pages().size(); ++index) {
            tabs->addTab(window.pages()[index], window.pageTitles()[index]);
        }
        for (int index = 0; index < tabs->count(); ++index) {
            SCOPED_TRACE(index);
            tabs->setCurrentIndex(index);
            manager_testing::processEventsFor(std::chrono::milliseconds(50));
            QPixmap picture = window.grab();
            ASSERT_FALSE(picture.isNull());
            QString file = folder.filePath(QString("window%1_%2.png").arg(index, 2, 10, QChar('0')).arg(tabs->widget(index)->objectName()));
            EXPECT_TRUE(picture.save(file)) << file.toStdString();
        }
    }
}

}  // namespace
