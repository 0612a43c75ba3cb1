// The form's suite page: the modes group with its bullets and legend, and the
// configuration tool box with its four pages.

#include "form_inventory.h"
#include "form_states.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QIcon>
#include <QTemporaryDir>
#include <QToolBox>

#include <gtest/gtest.h>

#include <utility>

using form_inventory::expectCells;
using form_inventory::expectRows;
using form_inventory::FormPagesTest;
using form_inventory::itemNames;
using form_inventory::kNoLimit;
using form_states::expectOnlyDisabled;
using form_states::itemTexts;

namespace {

// The suite page is split over two tests, this one for the modes group and the next for the
// configuration tool box. It checks rows and nested layouts from the outside in, then the look of
// the single widgets, and finally the order in which they were created.
TEST_F(FormPagesTest, SuitePageModesGroup) {
    QWidget* page = ui.ambrel_tab;
    expectRows(page, {
        {ui.groupBox_25, "groupBox_25", "QGroupBox", page, "Modes", {1100, 0}},
        {ui.AmbrelBulletQL, "AmbrelBulletQL", "QLabel", ui.groupBox_25, "", {24, 24}, {100, 80}},
        {ui.AmbrelBulletServer, "AmbrelBulletServer", "QLabel", ui.groupBox_25, "", {24, 24}, {300, 300}},
        {ui.AmbrelBulletES, "AmbrelBulletES", "QLabel", ui.groupBox_25, "", {24, 24}, {300, 300}},
        {ui.AmbrelModeComboBox, "AmbrelModeComboBox", "QComboBox", ui.groupBox_25, ""},
        {ui.AmbrelStart, "AmbrelStart", "QPushButton", ui.groupBox_25, " Run!", {200, 51}, {200, kNoLimit}},
        {ui.label_55, "label_55", "QLabel", ui.groupBox_25, "Not active"},
        {ui.blue_legend_indicator, "blue_legend_indicator", "QLabel", ui.groupBox_25, ""},
        {ui.red_legend_indicator, "red_legend_indicator", "QLabel", ui.groupBox_25, ""},
        {ui.yellow_legend_indicator, "yellow_legend_indicator", "QLabel", ui.groupBox_25, ""},
        {ui.green_legend_indicator, "green_legend_indicator", "QLabel", ui.groupBox_25, ""},
        {ui.label_54, "label_54", "QLabel", ui.groupBox_25, "Active"},
        {ui.label_57, "label_57", "QLabel", ui.groupBox_25, "Processing"},
        {ui.label_58, "label_58", "QLabel", ui.groupBox_25, "Not Selected"},
        {ui.line_15, "line_15", "QFrame", ui.groupBox_25, ""},
        {ui.label_17, "label_17", "QLabel", ui.groupBox_25, "Access the Dashboard in your default browser:"},
        {ui.AmbrelAccessWebButton, "AmbrelAccessWebButton", "QPushButton", ui.groupBox_25, "", {0, 35}, {200, kNoLimit}},
        {ui.https_ambrel_checkbox, "https_ambrel_checkbox", "QCheckBox", ui.groupBox_25, "HTTPS"},
    });
    EXPECT_EQ(itemNames(ui.verticalLayout_13), (QStringList{"groupBox_25", "groupBox_26"}));
    // Two columns with a vertical line between them: controls and legend on the left, browser
    // access on the right. The checks below follow each column down through its nested layouts.
    EXPECT_EQ(itemNames(ui.horizontalLayout_23), (QStringList{"verticalLayout_27", "line_15", "horizontalLayout_43"}));
    EXPECT_EQ(ui.horizontalLayout_23->spacing(), 12);
    EXPECT_EQ(itemNames(ui.verticalLayout_27), (QStringList{"-", "ql_components_layout", "gridLayout_6"}));
    // The leading "-" is a spacer 750 wide. A vertical box takes its preferred width from its
    // widest item, so this keeps the left column at 750 or more even if the bullets and buttons
    // need less.
    EXPECT_EQ(ui.verticalLayout_27->itemAt(0)->spacerItem()->sizeHint(), QSize(750, 13));
    EXPECT_EQ(itemNames(ui.ql_components_layout),
              (QStringList{"-", "AmbrelBulletQL", "-", "AmbrelBulletServer", "-", "AmbrelBulletES", "-"}));
    // Names come in the order the items were added, not by position: the mode box is listed before
    // AmbrelStart although it lies one row below. The cell check that follows pins the positions.
    EXPECT_EQ(itemNames(ui.gridLayout_6), (QStringList{"-", "AmbrelModeComboBox", "-", "-", "AmbrelStart", "-", "-", "grid_legend"}));
    expectCells(ui.gridLayout_6, {{ui.AmbrelStart, 1, 1}, {ui.AmbrelModeComboBox, 2, 1}});
    EXPECT_EQ(ui.gridLayout_6->itemAtPosition(4, 2)->layout(), ui.grid_legend);
    EXPECT_EQ(itemNames(ui.grid_legend),
              (QStringList{"label_55", "blue_legend_indicator", "red_legend_indicator", "yellow_legend_indicator",
                           "green_legend_indicator", "label_54", "label_57", "label_58", "-"}));
    // Each indicator has its caption one column to the right, in columns 2 and 3 or 4 and 5. Read
    // with the label texts above, green is Active, blue Not Selected, red Not active and yellow
    // Processing. Moving an indicator without its label would change what a colour means.
    expectCells(ui.grid_legend, {{ui.green_legend_indicator, 0, 2}, {ui.label_54, 0, 3}, {ui.blue_legend_indicator, 0, 4},
                                 {ui.label_58, 0, 5}, {ui.red_legend_indicator, 1, 2}, {ui.label_55, 1, 3},
                                 {ui.yellow_legend_indicator, 1, 4}, {ui.label_57, 1, 5}});
    EXPECT_EQ(itemNames(ui.horizontalLayout_43), QStringList{"verticalLayout_26"});
    EXPECT_EQ(itemNames(ui.verticalLayout_26),
              (QStringList{"-", "label_17", "-", "AmbrelAccessWebButton", "https_ambrel_checkbox", "-"}));
    EXPECT_EQ(ui.verticalLayout_26->contentsMargins().left(), 10);
    EXPECT_EQ(ui.verticalLayout_26->contentsMargins().right(), 10);
    // Items 1, 3 and 4 are the label, the button and the check box. The others in this column are
    // spacers, for which centring has no visible effect.
    for (int item : {1, 3, 4}) EXPECT_EQ(ui.verticalLayout_26->itemAt(item)->alignment(), Qt::AlignHCenter);
    // Item 2 is the spacer between the label and the button. Its Fixed vertical policy holds it at
    // 10 high when the column is given more room.
    QSpacerItem* gap = ui.verticalLayout_26->itemAt(2)->spacerItem();
    EXPECT_EQ(gap->sizeHint(), QSize(10, 10));
    EXPECT_EQ(gap->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    // Five modes in the order the window maps to suite parts.
    EXPECT_EQ(itemTexts(ui.AmbrelModeComboBox),
              (QStringList{"Full Ambrel", "Capture Machine", "Dashboard", "Database", "DDBB & Dashb"}));
    EXPECT_EQ(ui.AmbrelModeComboBox->currentIndex(), 0);
    EXPECT_EQ(ui.AmbrelModeComboBox->maxVisibleItems(), 10);
    EXPECT_EQ(ui.AmbrelModeComboBox->iconSize(), QSize(16, 16));
    EXPECT_TRUE(ui.AmbrelModeComboBox->font().bold());

    QPushButton* start = ui.AmbrelStart;
    // The width is pinned at 200 by the sizes in the row table as well. The height may grow from
    // 51 upwards, and the stretch of 3 weighs how spare height is shared out.
    EXPECT_EQ(start->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(start->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(start->sizePolicy().verticalStretch(), 3);
    EXPECT_EQ(start->font().pointSize(), 14);
    EXPECT_TRUE(start->font().bold());
    EXPECT_EQ(start->iconSize(), QSize(100, 40));
    EXPECT_FALSE(start->icon().isNull());
    QPushButton* web = ui.AmbrelAccessWebButton;
    // The reverse of the start button: the width can grow, up to 200, and the height stays fixed.
    EXPECT_EQ(web->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(web->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(web->iconSize(), QSize(105, 25));
    EXPECT_FALSE(web->icon().isNull());
    EXPECT_TRUE(ui.https_ambrel_checkbox->isChecked());
    EXPECT_TRUE(ui.label_17->font().italic());
    // A font set on the group passes down to children that set none of their own. The mode box and
    // the start button therefore carry bold themselves, and the captions stay regular.
    EXPECT_FALSE(ui.groupBox_25->font().bold());
    EXPECT_EQ(ui.line_15->frameShape(), QFrame::VLine);

    // Bullets scale their blue pictures and name their part; the legend
    // shows its four pictures.
    const std::pair<QLabel*, const char*> bullets[] = {
        {ui.AmbrelBulletQL, "Dashboard"}, {ui.AmbrelBulletServer, "Capture Machine"}, {ui.AmbrelBulletES, "Database"}};
    for (const auto& [bullet, part] : bullets) {
        // Asking for the pixmap by value gives a null pixmap when the label has none, so no
        // pointer has to be tested. A missing picture ends the whole test, not just this round.
        ASSERT_FALSE(bullet->pixmap(Qt::ReturnByValue).isNull()) << bullet->objectName().toStdString();
        EXPECT_TRUE(bullet->hasScaledContents());
        EXPECT_EQ(bullet->toolTip(), part);
    }
    // The picture is larger than the 100 by 80 limit of its label, so without scaled contents it
    // would be cut off.
    EXPECT_EQ(ui.AmbrelBulletQL->pixmap(Qt::ReturnByValue).size(), QSize(120, 82));
    for (QLabel* legend : {ui.green_legend_indicator, ui.blue_legend_indicator, ui.red_legend_indicator,
                           ui.yellow_legend_indicator}) {
        ASSERT_FALSE(legend->pixmap(Qt::ReturnByValue).isNull()) << legend->objectName().toStdString();
        EXPECT_EQ(legend->pixmap(Qt::ReturnByValue).size(), QSize(16, 16));
    }
    for (QLabel* caption : {ui.label_54, ui.label_55, ui.label_57, ui.label_58}) {
        EXPECT_EQ(caption->font().pointSize(), 9);
        EXPECT_TRUE(caption->font().italic());
    }
    // Focus follows creation: the mode box before the Start button above it.
    QList<QObject*> order = ui.groupBox_25->children();
    // Children are listed in the order they were given to the parent, and Qt builds the default
    // tab chain in that same order. The expected walk is mode box, start button, web button, HTTPS
    // box. Calling raise() or changing a parent moves a widget to the end of this list.
    EXPECT_LT(order.indexOf(ui.AmbrelModeComboBox), order.indexOf(ui.AmbrelStart));
    EXPECT_LT(order.indexOf(ui.AmbrelStart), order.indexOf(ui.AmbrelAccessWebButton));
    EXPECT_LT(order.indexOf(ui.AmbrelAccessWebButton), order.indexOf(ui.https_ambrel_checkbox));
}

// Checks the controls of the tool box pages first, then the pages as the box holds them, and last
// the layouts inside each page. The closing check covers the whole tab, including the modes group
// of the previous test.
TEST_F(FormPagesTest, SuitePageConfigurationToolBox) {
    QToolBox* box = ui.settingsToolBox;
    // The parents named here are the pages, not the tool box. QToolBox puts each page in a scroll
    // area of its own, so a page is not a direct child of the box and is looked up by index
    // further down.
    expectRows(ui.ambrel_tab, {
        {ui.groupBox_26, "groupBox_26", "QGroupBox", ui.ambrel_tab, "Ambrel Configuration", {1100, 200}},
        {ui.line_9, "line_9", "QFrame", ui.groupBox_26, ""},
        {ui.elasticHeapSizeComboBox, "elasticHeapSizeComboBox", "QComboBox", ui.database_settings, ""},
        {ui.label_14, "label_14", "QLabel", ui.database_settings, "(GB) Dedicated Database Memory"},
        {ui.AmbrelEditES, "AmbrelEditES", "QPushButton", ui.database_settings, "Edit", {0, 0}, {100, 27}},
        {ui.label_311, "label_311", "QLabel", ui.database_settings, "Database configuration"},
        {ui.AmbrelEditQL, "AmbrelEditQL", "QPushButton", ui.dashboard_settings, "Edit", {0, 0}, {100, 27}},
        {ui.label_312, "label_312", "QLabel", ui.dashboard_settings, "Dashboard configuration"},
        {ui.AmbrelEditServer, "AmbrelEditServer", "QPushButton", ui.capture_machine_settings, "Edit", {0, 27}, {85, 27}},
        {ui.label_310, "label_310", "QLabel", ui.capture_machine_settings, "Capture Machine configuration"},
        {ui.AmbrelBrowse, "AmbrelBrowse", "QPushButton", ui.capture_machine_settings, "Browse", {0, 27}, {100, 27}},
        {ui.label_313, "label_313", "QLabel", ui.capture_machine_settings, "Captures path"},
        {ui.AmbrelCapturePath, "AmbrelCapturePath", "QLineEdit", ui.capture_machine_settings, "", {400, 0}},
        {ui.AmbrelBrowse_2, "AmbrelBrowse_2", "QPushButton", ui.capture_machine_settings, "Browse", {0, 0}, {100, 27}},
        {ui.label_314, "label_314", "QLabel", ui.capture_machine_settings, "Analyzed captures path"},
        {ui.AmbrelAnalyzePath, "AmbrelAnalyzePath", "QLineEdit", ui.capture_machine_settings, "", {400, 0}},
    });
    EXPECT_EQ(itemNames(ui.horizontalLayout_31), (QStringList{"line_9", "settingsToolBox"}));
    EXPECT_EQ(ui.horizontalLayout_31->spacing(), 10);
    EXPECT_EQ(ui.horizontalLayout_31->contentsMargins(), QMargins(10, 20, 10, 20));
    EXPECT_EQ(ui.line_9->frameShape(), QFrame::HLine);
    EXPECT_EQ(box->frameShadow(), QFrame::Plain);
    EXPECT_EQ(box->toolTip(), "<html><head/><body><p>Settings Ambrel</p><p><br/></p></body></html>");

    // One entry for each tool box page, in index order. For the icon only its presence is
    // recorded, not which picture it is.
    struct ToolPage {
        QWidget* page;
        const char* text;
        const char* toolTip;
        bool hasIcon;
    };
    const ToolPage pages[] = {
        {ui.database_settings, "Database Settings", "", true},
        {ui.dashboard_settings, "Dashboard Settings", "Dashb Settings", true},
        {ui.capture_machine_settings, "Capture Machine Settings", "", true},
        {ui.emptypage, "", "", false},
    };
    // The loop reads both the box and the four-entry table by the same index, so the counts have
    // to agree before it starts.
    ASSERT_EQ(box->count(), 4);
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(box->widget(index), pages[index].page);
        EXPECT_EQ(box->itemText(index), pages[index].text);
        EXPECT_EQ(box->itemToolTip(index), pages[index].toolTip);
        // Compares two booleans, so it fails in both directions: when a page lacks its icon and
        // when the last page gains one.
        EXPECT_EQ(!box->itemIcon(index).isNull(), pages[index].hasIcon);
    }
    // The box opens on its third page, Capture Machine Settings, and not on the first. Adding or
    // removing a page ahead of it shifts this index.
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(box->layout()->spacing(), 5);
    // The fourth page is a bare widget, so opening it shows no controls.
    EXPECT_EQ(ui.emptypage->layout(), nullptr);
    EXPECT_TRUE(ui.emptypage->children().isEmpty());

    expectCells(ui.gridLayout_9, {{ui.elasticHeapSizeComboBox, 0, 0}, {ui.label_14, 0, 1}, {ui.AmbrelEditES, 1, 0},
                                  {ui.label_311, 1, 1}});
    EXPECT_EQ(itemNames(ui.horizontalLayout_15), (QStringList{"AmbrelEditQL", "label_312", "-"}));
    // label_310 spans columns 1 and 2 because the two rows below split that space into a label and
    // a path field.
    expectCells(ui.gridLayout_18, {{ui.AmbrelEditServer, 0, 0}, {ui.label_310, 0, 1, 1, 2}, {ui.AmbrelBrowse, 1, 0},
                                   {ui.label_313, 1, 1}, {ui.AmbrelCapturePath, 1, 2}, {ui.AmbrelBrowse_2, 2, 0},
                                   {ui.label_314, 2, 1}, {ui.AmbrelAnalyzePath, 2, 2}});
    // Both fields start empty. Expanding lets them take the spare width of the row beyond their
    // minimum of 400.
    for (QLineEdit* path : {ui.AmbrelCapturePath, ui.AmbrelAnalyzePath}) {
        EXPECT_EQ(path->text(), "");
        EXPECT_EQ(path->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    // The form supplies no memory sizes, so the list has to be filled before a choice can be made.
    EXPECT_EQ(ui.elasticHeapSizeComboBox->count(), 0);
    EXPECT_EQ(ui.AmbrelEditES->icon().cacheKey(), ui.AmbrelEditServer->icon().cacheKey());
    EXPECT_EQ(ui.AmbrelBrowse->icon().cacheKey(), ui.pushButton_2->icon().cacheKey());
    // With nobody named, every widget below the tab has to be enabled. The search goes through all
    // levels and reaches the tool box pages that are not open, since being hidden does not disable
    // a widget.
    expectOnlyDisabled(ui.ambrel_tab, {});
}

// Uses no fixture because the theme has to be in place before the form is built. Each case
// therefore sets the theme, builds its own window and looks at the tab icon, and the resources are
// loaded by hand first, as the test reads a picture from them.
TEST(FormSuiteTab, IconComesFromTheThemeWhenItHasOne) {
    loadManagerResources();
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    // Neither opening a file nor saving an image creates missing folders, so both levels have to
    // exist first.
    QDir(themes.path()).mkpath("formtest/apps");
    QFile index(themes.filePath("formtest/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Directories=apps names both the folder and the section that describes it. The icon lookup
    // finds the picture only if these agree with the path it is saved under.
    index.write("[Icon Theme]\nName=formtest\nDirectories=apps\n\n[apps]\nSize=48\nType=Scalable\n");
    // Closing flushes the buffered text to disk, where the icon loader will read it through a file
    // handle of its own.
    index.close();
    // The lookup goes by file name without its ending, so the picture itself does not matter, only
    // that it is a readable image called Ambrel.
    ASSERT_TRUE(QImage(":/images/database.png").save(themes.filePath("formtest/apps/Ambrel.png")));

    // Search paths and theme name belong to the whole process, not to a window, so they are kept
    // here and put back after the loop for the tests that follow.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    struct ThemeCase {
        const char* theme;
        const char* iconName;  // a theme icon has the name, the file's has none
    };
    const ThemeCase cases[] = {{"formtest", "Ambrel"}, {"", ""}};
    for (const ThemeCase& c : cases) {
        SCOPED_TRACE(c.theme);
        // Both settings come before setupUi, which picks the icon while it builds the tabs. With
        // the temporary folder as the only search path, themes in the usual search paths cannot
        // supply an icon of the same name.
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(c.theme);
        manager_testing::FormHost window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        QIcon tab = ui.tabWidget->tabIcon(ui.tabWidget->indexOf(ui.ambrel_tab));
        // Both cases must end with a usable icon, so a null check alone could not tell where it
        // came from. The name can.
        EXPECT_EQ(tab.name(), c.iconName);
        EXPECT_FALSE(tab.isNull());
    }
    // The loop uses only EXPECT checks, so this point is reached even when one fails. An ASSERT in
    // the loop would return early and leave the test theme set for later tests.
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

}  // namespace
