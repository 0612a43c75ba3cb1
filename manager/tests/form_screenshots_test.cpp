// Pictures of the twelve pages for a person to compare with the intended
// layout: each page shown at the window's size and grabbed into
// $FORM_SCREENSHOT_DIR (default: form_screenshots in the working folder).

#include "form_inventory.h"
#include "manager_rig.h"
#include "widgets/filtercontrol.h"
#include "widgets/simplefiltercontrol.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using form_inventory::FormPagesTest;
using manager_testing::screenshotFolder;

namespace {

TEST_F(FormPagesTest, PagesAreGrabbedIntoTheTestOutput) {
    QDir folder = screenshotFolder();
    window.show();
    QWidget* pages[] = {ui.countersTab,  ui.chartsTab,  ui.LogTab,     ui.countersTab_2, ui.networkPortsTab, ui.sfpTab,
                        ui.filtersTab,   ui.timingTab,  ui.featuresTab, ui.captureTab,    ui.ambrel_tab,      ui.tab_log_ambrel};
    int index = 0;
    for (QWidget* page : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        ui.tabWidget->setCurrentWidget(page);
        manager_testing::processEventsFor(std::chrono::milliseconds(50));
        QPixmap picture = page->grab();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), page->size() * picture.devicePixelRatio());
        EXPECT_GT(page->width(), 1000);
        QString file = folder.filePath(QString("page%1_%2.png").arg(index++).arg(page->objectName()));
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
    }
}

// The filter editors in the states worth a look: either-side mode with red
// fields, and a pattern partly given.
TEST(FilterEditorScreenshots, EditorsAreGrabbedIntoTheTestOutput) {
    QDir folder = screenshotFolder();
    SimpleFilterControl simple;
    SimpleFilter filter{};
    filter.flags = 0x7E;
    filter.modes = 0x2;
    simple.setFilter(filter);
    simple.findChild<QLineEdit*>("srcIpTB")->setText("192.168.");
    simple.findChild<QLineEdit*>("dstMacTB")->setText("00:11");
    SimpleFilter read{};
    ASSERT_EQ(simple.readFilter(read), -1);
    simple.show();
    NerivoAPIDpiFilter pattern{};
    const char given[] = "GET /";
    std::copy(given, given + 5, pattern.pattern);
    pattern.mask = 0x1F;
    FilterControl editor;
    editor.setFilter(pattern, FilterControl::kPatternLength);
    editor.show();
    manager_testing::processEventsFor(std::chrono::milliseconds(50));
    for (QWidget* widget : {static_cast<QWidget*>(&simple), static_cast<QWidget*>(&editor)}) {
        QPixmap picture = widget->grab();
        ASSERT_FALSE(picture.isNull());
        QString file = folder.filePath(QString("editor_%1.png").arg(widget->metaObject()->className()));
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
    }
}

}  // namespace
