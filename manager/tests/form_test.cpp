// The main window's form as uic and our rewrite step build it: the frame,
// the twelve pages, the Logs page, and the compiled-in pictures.

#include "context_translator.h"
#include "form_host.h"
#include "ui/resources.h"
#include "ui_mainwindow.h"

#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each test gets its own freshly built form. SetUp loads the compiled-in pictures, makes an empty
// host window and lets setupUi fill it, so a test may move pages or change texts without touching
// the next one. The ManagerResources tests below need no window, so they use plain TEST and load
// the pictures themselves.
class FormTest : public ::testing::Test {
protected:
    // The resources come before setupUi because the form's icons are named by ":/" paths, which
    // resolve only once the pictures are registered.
    void SetUp() override {
        loadManagerResources();
        window = std::make_unique<manager_testing::FormHost>();
        ui.setupUi(window.get());
    }

    // The host owns the widgets that setupUi creates. The pointers in ui are plain ones and are
    // valid only while this window lives.
    std::unique_ptr<manager_testing::FormHost> window;
    Ui_MainWindow ui;
};

// Compares the properties that setupUi and retranslateUi put on the window itself with fixed
// values, so a change to the form's frame has to be made here as well.
TEST_F(FormTest, WindowHasTheFramesProperties) {
    EXPECT_EQ(window->objectName(), "MainWindow");
    EXPECT_EQ(window->size(), QSize(1160, 757));
    EXPECT_EQ(window->focusPolicy(), Qt::WheelFocus);
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    // Qt counts this duration in milliseconds.
    EXPECT_EQ(window->toolTipDuration(), 2);
    EXPECT_EQ(window->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_FALSE(window->unifiedTitleAndToolBarOnMac());
    EXPECT_EQ(window->windowTitle(), "Ambrel Manager");
    EXPECT_TRUE(window->toolTip().contains(">Halvorn</span></a> )")) << window->toolTip().toStdString();
    EXPECT_TRUE(window->toolTip().contains("color:#0000ff")) << window->toolTip().toStdString();
    EXPECT_TRUE(window->toolTip().contains("<img src=\":/images/halvorn_logo.svg\"/>"));
    // Searched with findChild because QMainWindow::statusBar() would create a status bar when
    // there is none, and the check would then defeat itself.
    EXPECT_EQ(window->findChild<QStatusBar*>(), nullptr);
    EXPECT_EQ(ui.centralWidget->whatsThis(), "");
    EXPECT_EQ(ui.horizontalLayout_33->spacing(), 6);
    EXPECT_EQ(ui.horizontalLayout_33->contentsMargins(), QMargins(11, 11, 11, 11));
}

// Rule order matters in a style sheet, since of two equally specific rules the later one wins. The
// test walks through eleven selectors in their expected order and then checks totals for the whole
// sheet.
TEST_F(FormTest, StyleSheetHoldsItsRulesInOrder) {
    const QString sheet = window->styleSheet();
    const char* selectors[] = {"QRadioButton::indicator {", "QCheckBox {", "QGroupBox {", "QTabWidget::pane {",
                               "QTabBar::tab {", "QTabBar::tab:selected {", "QTabBar::tab:!selected {",
                               "QComboBox {", "QComboBox::drop-down {", "QLineEdit {", "QLineEdit:read-only {"};
    int position = 0;
    for (const char* selector : selectors) {
        // The search starts at the previous match, so a selector that occurs only earlier in the
        // sheet counts as missing. The " {" in each text keeps "QTabBar::tab {" from matching
        // "QTabBar::tab:selected {".
        int found = sheet.indexOf(selector, position);
        // Stops at the first miss: a position of -1 would make the next indexOf start from the
        // sheet's last character and report misleading failures.
        ASSERT_GE(found, 0) << selector;
        position = found;
    }
    // The sheet has more blocks than the eleven selectors above, so the total notices a rule added
    // or lost elsewhere.
    EXPECT_EQ(sheet.count("{"), 28);
    EXPECT_EQ(sheet.count("/*"), 10);
    EXPECT_LT(sheet.indexOf("left: 1px;"), sheet.indexOf("alignment: center;"));
}

// setupUi names the window "MainWindow" only if it has no name yet. A separate host and form are
// used because the fixture's window has already been named.
TEST_F(FormTest, WindowWithANameKeepsIt) {
    manager_testing::FormHost named;
    named.setObjectName("Elsewhere");
    Ui_MainWindow form;
    form.setupUi(&named);
    EXPECT_EQ(named.objectName(), "Elsewhere");
}

TEST_F(FormTest, ActionsMenuAndToolBar) {
    // One row for each action of the form. hasIcon and inMenu are compared in both directions, so
    // an action that gains an icon or a menu entry fails just like one that loses it.
    struct ActionCase {
        QAction* action;
        const char* name;
        const char* text;
        // Qt derives the icon text from the text when none is set, which would give "preferences"
        // for "&preferences". The expected "settings" shows that the form sets it separately.
        const char* iconText;
        bool hasIcon;
        bool inMenu;
    };
    const ActionCase cases[] = {
        {ui.actionManager, "actionManager", "Manager", "Manager", false, false},
        {ui.actionExit, "actionExit", "Exit", "Exit", false, false},
        {ui.actionsettings, "actionsettings", "&preferences", "settings", true, true},
        {ui.actionexit, "actionexit", "&exit", "exit", true, true},
    };
    for (const ActionCase& c : cases) {
        // The checks in the loop share their lines, so the trace is what names the action in a
        // failure message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action->objectName(), c.name);
        EXPECT_EQ(c.action->parent(), window.get());
        EXPECT_EQ(c.action->text(), c.text);
        EXPECT_EQ(c.action->iconText(), c.iconText);
        EXPECT_EQ(!c.action->icon().isNull(), c.hasIcon);
        EXPECT_TRUE(c.action->isVisible());
        EXPECT_EQ(ui.menuMy_Settings->actions().contains(c.action), c.inMenu);
    }
    // Comparing the whole list fixes the order as well, and leaves no room for a separator or a
    // further entry.
    EXPECT_EQ(ui.menuMy_Settings->actions(), (QList<QAction*>{ui.actionsettings, ui.actionexit}));

    EXPECT_EQ(window->menuBar(), ui.menuBar);
    EXPECT_EQ(ui.menuBar->geometry(), QRect(0, 0, 1160, 22));
    EXPECT_FALSE(ui.menuBar->isNativeMenuBar());
    EXPECT_FALSE(ui.menuBar->isDefaultUp());
    // A menu appears in its bar through its menuAction, so this says that the bar holds this
    // single menu.
    EXPECT_EQ(ui.menuBar->actions(), QList<QAction*>{ui.menuMy_Settings->menuAction()});
    // The menu has no title, so the icon checked below is what the user sees in the bar.
    EXPECT_EQ(ui.menuMy_Settings->title(), "");
    EXPECT_EQ(ui.menuMy_Settings->toolTip(), "");
    EXPECT_EQ(ui.menuMy_Settings->toolTipDuration(), 2);
    // The maker's logo is an SVG picture: it needs the SVG plugin.
    EXPECT_FALSE(ui.menuMy_Settings->icon().pixmap(32, 32).isNull());

    EXPECT_EQ(ui.toolBar->windowTitle(), "Device Selection");
    EXPECT_EQ(window->toolBarArea(ui.toolBar), Qt::TopToolBarArea);
    // The form leaves the tool bar empty; whatever belongs in it has to be added by the code that
    // uses the form.
    EXPECT_TRUE(ui.toolBar->actions().isEmpty());
    EXPECT_TRUE(ui.toolBar->isMovable());
    EXPECT_FALSE(ui.toolBar->isFloatable());
    EXPECT_EQ(ui.toolBar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(ui.toolBar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(ui.toolBar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// The expected object name, tab title and layout name of one page.
struct PageCase {
    const char* name;
    const char* title;
    const char* layout;
};

// The rows stand in tab order, so the row number is the page's index in a new form. Two pages are
// titled "Counters", which is why pages are identified by object name and not by title. A page
// added to the form needs a row here and a new count in the test below.
const PageCase kPages[] = {
    {"countersTab", "Counters", "horizontalLayout"},     {"chartsTab", "Charts", "horizontalLayout_3"},
    {"LogTab", "Bwdth Logs", "horizontalLayout_8"},      {"countersTab_2", "Counters", "horizontalLayout_18"},
    {"networkPortsTab", "Network Ports", "verticalLayout_8"}, {"sfpTab", "SFP", "verticalLayout_20"},
    {"filtersTab", "Filters", "verticalLayout_18"},      {"timingTab", "Timing", "verticalLayout_15"},
    {"featuresTab", "Features", "verticalLayout_5"},     {"captureTab", "Capture", "verticalLayout_39"},
    {"ambrel_tab", "Ambrel", "verticalLayout_13"},       {"tab_log_ambrel", "Logs", "verticalLayout_32"},
};

TEST_F(FormTest, TwelvePagesInOrderWithTitlesIconsAndLayouts) {
    QTabWidget* tabs = ui.tabWidget;
    // An assertion, because the loop indexes both the tabs and kPages up to 11.
    ASSERT_EQ(tabs->count(), 12);
    for (int index = 0; index < 12; ++index) {
        SCOPED_TRACE(kPages[index].name);
        EXPECT_EQ(tabs->widget(index)->objectName(), kPages[index].name);
        EXPECT_EQ(tabs->tabText(index), kPages[index].title);
        EXPECT_FALSE(tabs->tabIcon(index).isNull());
        // Stops before the next line would follow a null layout.
        ASSERT_NE(tabs->widget(index)->layout(), nullptr);
        EXPECT_EQ(tabs->widget(index)->layout()->objectName(), kPages[index].layout);
    }
    // Pages 0 and 3 share one picture, pages 2 and 11 another.
    EXPECT_EQ(tabs->tabIcon(0).cacheKey(), tabs->tabIcon(3).cacheKey());
    // Copies of one QIcon share a cache key, while two icons loaded separately from the same file
    // do not. Equal keys therefore mean that the form uses one icon object for both pages.
    EXPECT_EQ(tabs->tabIcon(2).cacheKey(), tabs->tabIcon(11).cacheKey());
    EXPECT_NE(tabs->tabIcon(0).cacheKey(), tabs->tabIcon(2).cacheKey());
    // The form opens on row 10 of kPages, the "Ambrel" page, and not on the first tab.
    EXPECT_EQ(tabs->currentIndex(), 10);
    EXPECT_EQ(tabs->currentWidget(), ui.ambrel_tab);
    EXPECT_TRUE(tabs->isMovable());
    EXPECT_TRUE(tabs->tabBarAutoHide());
    EXPECT_FALSE(tabs->documentMode());
    EXPECT_EQ(tabs->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::North);
}

// Retranslation has to find a page by its widget, because tabs can be moved by the user and taken
// out by code. The test shuffles the tabs, spoils the titles and expects each page to get its own
// title back.
TEST_F(FormTest, RetranslatingKeepsMovedPagesTitlesAndResetsTheLevelBox) {
    QTabWidget* tabs = ui.tabWidget;
    // The first page goes to index 7 and the pages from 1 to 7 move down by one, so sfpTab is now
    // at 4 instead of 5.
    tabs->tabBar()->moveTab(0, 7);
    // removeTab does not delete the page, so the same widget can go back in at the front. The
    // order then starts with SFP, Charts, Bwdth Logs, and the first page stays at 7.
    tabs->removeTab(tabs->indexOf(ui.sfpTab));
    tabs->insertTab(0, ui.sfpTab, QString());
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setTabText(index, "stale");
    }
    // A selection other than the first and a fourth item make it visible that the box is emptied
    // and refilled, not just relabelled.
    ui.log_level_selection_combobox->setCurrentIndex(2);
    ui.log_level_selection_combobox->addItem("extra");

    ui.retranslateUi(window.get());

    for (const PageCase& page : kPages) {
        // Looked up by name, since the row number no longer matches the tab index after the
        // shuffle.
        QWidget* widget = window->findChild<QWidget*>(page.name);
        EXPECT_EQ(tabs->tabText(tabs->indexOf(widget)), page.title) << page.name;
    }
    QComboBox* level = ui.log_level_selection_combobox;
    ASSERT_EQ(level->count(), 3);
    EXPECT_EQ(level->itemText(0), "NORMAL");
    EXPECT_EQ(level->itemText(1), "WARNING");
    EXPECT_EQ(level->itemText(2), "ERROR");
    // Emptying the box drops the selection and refilling it selects the first item. Code that
    // retranslates a window in use has to restore the user's level itself.
    EXPECT_EQ(level->currentIndex(), 0);
}

// Qt looks texts up by context and source text. A translator for another context must leave the
// form unchanged, while one for "MainWindow" must reach it, which shows as the "T:" prefix.
TEST_F(FormTest, TextsAreTranslatedUnderTheWindowsContextOnly) {
    struct TranslationCase {
        const char* context;
        const char* title;
    };
    const TranslationCase cases[] = {{"Other", "Ambrel Manager"}, {"MainWindow", "T:Ambrel Manager"}};
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.context);
        manager_testing::ContextTranslator translator(c.context);
        QCoreApplication::installTranslator(&translator);
        ui.retranslateUi(window.get());
        // The translator is a local of this loop pass, so it is taken out before it is destroyed.
        // The texts already set stay in the widgets and can be checked afterwards.
        QCoreApplication::removeTranslator(&translator);
        EXPECT_EQ(window->windowTitle(), c.title);
        // The expected tab title is derived from the window title: "T:Ambrel Manager" becomes
        // "T:Logs" and "Ambrel Manager" becomes "Logs".
        EXPECT_EQ(ui.tabWidget->tabText(11), QString(c.title).replace("Ambrel Manager", "Logs"));
        // The three empty texts are set as they are.
        EXPECT_EQ(ui.menuMy_Settings->title(), "");
        EXPECT_EQ(ui.menuMy_Settings->toolTip(), "");
        EXPECT_EQ(ui.centralWidget->whatsThis(), "");
    }
    ui.retranslateUi(window.get());
}

// The starting state of the Logs page as the form alone sets it, before any window code has run.
TEST_F(FormTest, LogsPageStartsWithEverySourceAndNormalLevel) {
    for (QCheckBox* box : {ui.log_source_manager_checkbox, ui.log_source_dashb_checkbox,
                           ui.log_source_dbdd_checkbox, ui.log_source_capmach_checkbox}) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_TRUE(box->isEnabled());
    }
    EXPECT_EQ(ui.log_source_capmach_checkbox->text(), "Capture Machine");
    EXPECT_TRUE(ui.log_ambrel_txt->isReadOnly());
    // Without undo, the text box keeps no second record of the lines added to it.
    EXPECT_FALSE(ui.log_ambrel_txt->isUndoRedoEnabled());
    EXPECT_EQ(ui.log_level_selection_combobox->currentText(), "NORMAL");
    EXPECT_EQ(ui.log_level_selection_combobox->font().pointSize(), 13);
    EXPECT_TRUE(ui.log_level_selection_combobox->font().italic());
    EXPECT_TRUE(ui.label_56->font().bold());
    // Of the three items, the first gets four parts of the spare width and the last one part; the
    // middle one stays at its own size.
    EXPECT_EQ(ui.horizontalLayout_32->stretch(0), 4);
    EXPECT_EQ(ui.horizontalLayout_32->stretch(1), 0);
    EXPECT_EQ(ui.horizontalLayout_32->stretch(2), 1);
    EXPECT_EQ(ui.clearLog_button->text(), "Clear Log");
    EXPECT_EQ(ui.exportLog_button->text(), "Export Log");
    EXPECT_FALSE(ui.clearLog_button->icon().isNull());
}

// Two checks: listed pictures have their exact size, and the pictures found in the resources can
// be decoded.
TEST(ManagerResources, EveryPictureLoadsAtItsStoredSize) {
    loadManagerResources();
    struct SizeCase {
        const char* path;
        QSize size;
    };
    const SizeCase sizes[] = {
        {":/ambrel_icons/blue_eye.png", {45, 101}},   {":/ambrel_icons/ambrel_blue.png", {2040, 500}},
        {":/images/dashb_blue.png", {120, 82}},       {":/images/cv_blue.png", {89, 92}},
        {":/images/ddbb_blue.png", {81, 98}},         {":/ambrel_status/legend_yellow.png", {16, 16}},
        {":/images/dashboard_big.png", {80, 80}},     {":/images/database.png", {40, 40}},
        {":/images/dashboard.png", {16, 16}},         {":/images/capture_machine_settings.png", {40, 40}},
        {":/images/edit.png", {40, 40}},              {":/images/file.png", {48, 48}},
    };
    for (const SizeCase& c : sizes) {
        // The reader takes the size from the file's header without decoding the picture. A path
        // that does not exist gives an invalid size and fails here too.
        EXPECT_EQ(QImageReader(c.path).size(), c.size) << c.path;
    }
    int pictures = 0;
    for (QDirIterator it(":/", {"*.png", "*.svg"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QString path = it.next();
        // Qt compiles pictures of its own into the same tree under this prefix; they are not part
        // of the count.
        if (path.startsWith(":/qt-project.org")) continue;
        // QImage decodes the whole file, so damaged picture data or a missing SVG plugin shows up
        // here, unlike in the size check.
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
        ++pictures;
    }
    // Adding or removing a picture in the resources means changing this number.
    EXPECT_EQ(pictures, 70);
}

// Pictures that must tell apart what they stand for: a suite part in each
// status, and the device models.
TEST(ManagerResources, StatusAndModelPicturesDifferFromEachOther) {
    loadManagerResources();
    // Pictures are compared only within their group. The groups of 12, 4, 3 and 7 give 66 + 6 + 3
    // + 21 = 96 pairs.
    const std::vector<std::vector<QString>> groups = {
        {":/images/cv_blue.png", ":/ambrel_status/cv_status_red.png", ":/ambrel_status/cv_status_yellow.png",
         ":/ambrel_status/cv_status_green.png", ":/images/ddbb_blue.png", ":/ambrel_status/ddbb_status_red.png",
         ":/ambrel_status/ddbb_status_yellow.png", ":/ambrel_status/ddbb_status_green.png", ":/images/dashb_blue.png",
         ":/ambrel_status/dashb_status_red.png", ":/ambrel_status/dashb_status_yellow.png",
         ":/ambrel_status/dashb_status_green.png"},
        {":/ambrel_status/legend_blue.png", ":/ambrel_status/legend_red.png", ":/ambrel_status/legend_yellow.png",
         ":/ambrel_status/legend_green.png"},
        {":/gps/green.png", ":/gps/yellow.png", ":/gps/red.png"},
        {":/nerivo_icons/KIco.png", ":/nerivo_icons/KPlusIco.png", ":/nerivo_icons/XIco.png",
         ":/nerivo_icons/XPlusIco.png", ":/nerivo_icons/MIco.png", ":/images/disconnected.png",
         ":/images/warning.png"},
    };
    for (const auto& group : groups) {
        for (size_t a = 0; a < group.size(); ++a) {
            // Starting at a + 1 takes each pair once and keeps a picture from being compared with
            // itself.
            for (size_t b = a + 1; b < group.size(); ++b) {
                // Scaled to one size, as a label showing either would.
                QImage first = QImage(group[a]).convertToFormat(QImage::Format_ARGB32);
                // QImage compares size and format as well as pixels. Without scaling and
                // converting, two pictures of the same look would count as different.
                QImage second = QImage(group[b]).scaled(first.size()).convertToFormat(QImage::Format_ARGB32);
                EXPECT_NE(first, second) << group[a].toStdString() << " and " << group[b].toStdString();
            }
        }
    }
}

TEST(ManagerResources, NeedleTurnsAboutTheDialsPivot) {
    loadManagerResources();
    QImage dial(":/gauge/gauge.png");
    QImage needle(":/gauge/needle.png");
    // With equal sizes, one coordinate means the same spot in both pictures.
    ASSERT_EQ(dial.size(), needle.size());
    // The pivot (287, 299) is inside both pictures and covered by the needle.
    EXPECT_GT(qAlpha(needle.pixel(287, 299)), 0);
    // Alpha above 0 means that the pixel is not fully transparent. The live status tests expect
    // the gauges to use this same point as their centre.
    EXPECT_GT(qAlpha(dial.pixel(287, 299)), 0);
}

}  // namespace
