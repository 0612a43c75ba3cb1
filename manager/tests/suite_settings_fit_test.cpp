// The suite page's settings tool box in the desktop's font, whatever its
// resolution (96 dpi here; ManagerSuiteSettingsAt120Dpi, ...At144Dpi and
// ...At144DpiUnderXvfb run these at the larger ones): every row of the open
// settings page whole, or reachable by scrolling, on either device and after
// switching back, in the window as it opens and at its least height; and the
// tool box's icons drawn at one size. Pictures of the page go to
// $FORM_SCREENSHOT_DIR.

#include "emulator_process.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFontInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBox>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using manager_testing::processEventsUntil;

namespace {

class SuiteSettingsFit : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        window->show();
        QObject::connect(window.get(), &MainWindow::signal_get_iface_status, window.get(),
                         [this](StatsThreadInfo) { ++statusRequests; });
        ASSERT_TRUE(processEventsUntil([&] { return window->deviceSelector->count() == 2; }));
    }

    // The suite page on this device, once its status has been drawn.
    void showSuitePageOn(int device) {
        window->deviceSelector->setCurrentIndex(device);
        window->form()->tabWidget->setCurrentWidget(window->form()->ambrel_tab);
        const int before = statusRequests;
        ASSERT_TRUE(processEventsUntil([&] { return statusRequests >= before + 2; }));
        settleLayouts();
    }

    // Every layout the last changes asked for has been done.
    static void settleLayouts() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    // The open Capture Machine page: the box's item buttons clear of it, and
    // each row inside what the page's area shows or can scroll to.
    void expectRowsWholeOrReachable() {
        Ui_MainWindow* ui = window->form();
        QToolBox* box = ui->settingsToolBox;
        QWidget* page = ui->capture_machine_settings;
        auto* area = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        // A box given less than its layout needs lays its items over each other.
        EXPECT_GE(box->height(), box->minimumSizeHint().height());
        for (const QAbstractButton* button :
             box->findChildren<QAbstractButton*>(QStringLiteral("qt_toolbox_toolboxbutton"))) {
            EXPECT_FALSE(button->geometry().intersects(area->geometry()))
                << "item button '" << button->text().toStdString() << "' over the page";
        }
        const int reachable = area->viewport()->height() + area->verticalScrollBar()->maximum();
        const QWidget* const rows[] = {ui->AmbrelEditServer, ui->label_310,         ui->AmbrelBrowse,
                                       ui->label_313,        ui->AmbrelCapturePath, ui->AmbrelBrowse_2,
                                       ui->label_314,        ui->AmbrelAnalyzePath};
        for (const QWidget* button : {ui->AmbrelEditServer, ui->AmbrelBrowse, ui->AmbrelBrowse_2}) {
            // Its text and icon whole.
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
        }
        for (const QWidget* row : rows) {
            SCOPED_TRACE(row->objectName().toStdString());
            const QRect inPage(row->mapTo(page, QPoint(0, 0)), row->size());
            EXPECT_LE(inPage.bottom(), reachable - 1);
            if (area->verticalScrollBar()->maximum() == 0) {
                const QRect shown(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
                EXPECT_TRUE(area->viewport()->rect().contains(shown));
            }
        }
    }

    nerivo::testing::EmulatorProcess emulator;
    manager_testing::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    int statusRequests = 0;
};

TEST_F(SuiteSettingsFit, CaptureMachineRowsWholeOrScrollableOnEitherDeviceAndBack) {
    ASSERT_EQ(window->form()->settingsToolBox->currentWidget(), window->form()->capture_machine_settings);
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    SCOPED_TRACE(std::string("style ") + QApplication::style()->metaObject()->className() + ", " + std::to_string(dpi) +
                 " dpi, font " + QFontInfo(window->font()).family().toStdString());
    const QDir pictures = manager_testing::screenshotFolder();
    // Whole or reachable in the window as it opens and at the least height a
    // user can give it (or the window system, on a screen not tall enough).
    const int devices[] = {0, 1, 0};
    for (size_t step = 0; step < std::size(devices); ++step) {
        const int device = devices[step];
        showSuitePageOn(device);
        for (const bool shrunk : {false, true}) {
            SCOPED_TRACE("device " + std::to_string(device + 1) + ", step " + std::to_string(step + 1) +
                         (shrunk ? ", shrunk" : ", as opened"));
            if (shrunk) {
                window->resize(window->width(), 0);
                ASSERT_TRUE(processEventsUntil([&] { return window->height() == window->minimumHeight(); }));
                settleLayouts();
            }
            EXPECT_TRUE(window->grab().save(pictures.filePath(QStringLiteral("capture_machine_%1dpi_step%2_device%3%4.png")
                                                                  .arg(dpi)
                                                                  .arg(step + 1)
                                                                  .arg(device + 1)
                                                                  .arg(shrunk ? "_shrunk" : ""))));
            expectRowsWholeOrReachable();
        }
    }
}

// The box draws its icons at the style's small icon size, which grows with
// the font's resolution (24 pixels at 144 dpi): each at the same size as its
// neighbours at any of them.
TEST_F(SuiteSettingsFit, ToolBoxIconsAreDrawnAtOneSize) {
    QToolBox* box = window->form()->settingsToolBox;
    const int drawnAt = box->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, box);
    for (const int extent : {drawnAt, 16, 24, 32}) {
        SCOPED_TRACE(std::to_string(extent) + " pixels");
        for (int index = 0; index < box->count(); ++index) {
            if (box->itemIcon(index).isNull()) {
                continue;  // the box's empty last item
            }
            EXPECT_EQ(box->itemIcon(index).actualSize(QSize(extent, extent)), QSize(extent, extent))
                << box->itemText(index).toStdString();
        }
    }
}

}  // namespace
