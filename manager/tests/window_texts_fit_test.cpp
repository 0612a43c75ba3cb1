// The window on the emulator's devices, in the font the desktop gives (on
// Debian, DejaVu Sans): no text is cut by its widget's width. Each page is
// laid out as the user sees it, every label, button, box and table cell is
// measured against its text, and the window is saved as a picture into
// $FORM_SCREENSHOT_DIR (default: form_screenshots); the test
// ManagerWindowPagesUnderXvfb runs it under Xvfb into test-output/screenshots.
// The suite page besides: its mode list's items whole with icons that stand
// out of the row they are drawn on, selected or not, and its open settings
// page whole without scrolling on either device.

#include "emulator_process.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolBox>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using manager_testing::processEventsUntil;

namespace {

// The widest line of a plain text.
int textWidth(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

bool shownOnScreen(const QWidget* widget) { return widget->isVisible() && widget->width() > 0; }

// Every text under root that its widget cuts: "<name> '<text>' needs N, has M".
std::vector<std::string> cutTexts(const QWidget* root) {
    std::vector<std::string> cut;
    auto report = [&](const QObject* widget, const QString& text, int needed, int has) {
        if (needed > has) {
            cut.push_back(widget->objectName().toStdString() + " '" + text.toStdString() + "' needs " +
                          std::to_string(needed) + ", has " + std::to_string(has));
        }
    };
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!shownOnScreen(label) || label->text().isEmpty() || label->wordWrap() ||
            Qt::mightBeRichText(label->text())) {
            continue;
        }
        const int margins = 2 * label->margin() + std::max(label->indent(), 0);
        report(label, label->text(), textWidth(label->fontMetrics(), label->text()) + margins,
               label->contentsRect().width());
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!shownOnScreen(button) || button->text().isEmpty()) {
            continue;
        }
        // A push button's size hint has a style's minimum width besides its
        // text; a check box's is its indicator, spacing and text.
        if (qobject_cast<const QPushButton*>(button) != nullptr) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            report(button, button->text(), textWidth(button->fontMetrics(), button->text()) + icon, contents.width());
        } else {
            report(button, button->text(), button->sizeHint().width(), button->width());
        }
    }
    for (const QComboBox* box : root->findChildren<QComboBox*>()) {
        if (!shownOnScreen(box) || box->currentText().isEmpty()) {
            continue;
        }
        report(box, box->currentText(), box->sizeHint().width(), box->width());
    }
    for (const QTableWidget* table : root->findChildren<QTableWidget*>()) {
        if (!shownOnScreen(table)) {
            continue;
        }
        // Qt's item view draws a cell's text inside this margin on each side.
        const int padding = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                const QTableWidgetItem* item = table->item(row, column);
                if (item == nullptr || item->text().isEmpty() || table->isColumnHidden(column)) {
                    continue;
                }
                const QFontMetrics metrics(item->font());
                report(table, item->text() + QStringLiteral("' at '%1,%2").arg(row).arg(column),
                       textWidth(metrics, item->text()) + padding, table->columnWidth(column));
            }
        }
    }
    return cut;
}

// Texts of grid columns that run into the next column's: less than a few
// pixels between them.
std::vector<std::string> touchingTexts(const QWidget* root) {
    constexpr int kGap = 3;
    std::vector<std::string> touching;
    for (const QGridLayout* grid : root->findChildren<QGridLayout*>()) {
        for (int index = 0; index < grid->count(); ++index) {
            const auto* label = qobject_cast<const QLabel*>(grid->itemAt(index)->widget());
            if (label == nullptr || !shownOnScreen(label) || label->text().isEmpty() || label->wordWrap()) {
                continue;
            }
            const int room = label->contentsRect().width() + grid->horizontalSpacing();
            const int needed = textWidth(label->fontMetrics(), label->text()) + kGap;
            if (needed > room) {
                touching.push_back(label->objectName().toStdString() + " '" + label->text().toStdString() +
                                   "' needs " + std::to_string(needed) + ", has " + std::to_string(room));
            }
        }
    }
    return touching;
}

// Relative luminance of a colour as contrast ratios take it.
double luminance(QRgb colour) {
    auto channel = [](int value) {
        const double share = value / 255.0;
        return share <= 0.03928 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// A pixel stands out of the background at this contrast ratio, or when its
// colour lies this far from the background's (a green or blue of an icon
// next to a light grey of the same lightness); an icon can be seen when
// half its drawn pixels do. Lower than the 3:1 asked of a whole graphical
// object: a coloured icon's mid tones stay under it while a person sees the
// icon plainly.
constexpr double kPixelContrast = 2.0;
constexpr double kColourDistance = 128.0;
constexpr double kVisibleShare = 0.5;

bool standsOut(QRgb pixel, QRgb background) {
    const double front = luminance(pixel);
    const double behind = luminance(background);
    if ((std::max(front, behind) + 0.05) / (std::min(front, behind) + 0.05) >= kPixelContrast) {
        return true;
    }
    return std::hypot(qRed(pixel) - qRed(background), qGreen(pixel) - qGreen(background),
                      qBlue(pixel) - qBlue(background)) >= kColourDistance;
}

// The share of a picture's drawn pixels that stand out of the background.
double shareStandingOut(const QPixmap& picture, const QColor& background) {
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage drawn(image.size(), QImage::Format_ARGB32);
    drawn.fill(background);
    QPainter(&drawn).drawImage(0, 0, image);
    int covered = 0;
    int standing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) < 128) {
                continue;
            }
            ++covered;
            standing += standsOut(drawn.pixel(x, y), background.rgb()) ? 1 : 0;
        }
    }
    return covered == 0 ? 0.0 : static_cast<double>(standing) / covered;
}

// The scroll area a tool box shows the page in.
const QScrollArea* scrollAreaOf(const QWidget* page) {
    const QWidget* viewport = page->parentWidget();
    return viewport != nullptr ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
}

class WindowTextsFit : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        // Status ticks a tenth of the usual second apart: the pages show the
        // same kinds of values, only sooner.
        window->statisticsTimer()->setInterval(100);
        window->show();
        // Queued after the window's own handling of the same answer.
        QObject::connect(window->deviceWorker(), &StatsThread::signal_status, window.get(),
                         [this](StatsThreadInfo info) {
                             if (info.handle == window->currentHandle) {
                                 ++statusAnswers;
                             }
                         });
        ASSERT_TRUE(processEventsUntil([&] { return window->deviceSelector->count() == 2; }));
    }

    // Shows the page, on the first device that offers it, once its status
    // has been drawn.
    void showPage(QWidget* page) {
        QTabWidget* tabs = window->form()->tabWidget;
        for (int index = 0; index < window->deviceSelector->count() && tabs->indexOf(page) < 0; ++index) {
            window->deviceSelector->setCurrentIndex(index);
        }
        ASSERT_GE(tabs->indexOf(page), 0) << "no device offers it";
        tabs->setCurrentWidget(page);
        // A few status answers for its device drawn: every value of the page
        // has been written.
        const int before = statusAnswers;
        ASSERT_TRUE(processEventsUntil([&] { return statusAnswers >= before + 3; }, std::chrono::seconds(30)));
        manager_testing::processEventsFor(std::chrono::milliseconds(100));
    }

    nerivo::testing::EmulatorProcess emulator;
    manager_testing::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    int statusAnswers = 0;
};

TEST_F(WindowTextsFit, EveryPageOfBothDevicesShowsItsTextsWhole) {
    SCOPED_TRACE("font " + QFontInfo(window->font()).family().toStdString());
    Ui_MainWindow* ui = window->form();
    // The RJ45 ports of device 1, the SFP modules and GPS of device 2.
    QWidget* const pages[] = {ui->countersTab, ui->chartsTab,  ui->LogTab,      ui->countersTab_2,
                              ui->networkPortsTab, ui->sfpTab, ui->filtersTab,  ui->timingTab,
                              ui->featuresTab, ui->captureTab, ui->ambrel_tab,  ui->tab_log_ambrel};
    const QDir pictures = manager_testing::screenshotFolder();
    int number = 0;
    for (QWidget* page : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        showPage(page);
        const QString file = pictures.filePath(
            QStringLiteral("devices_%1_%2.png").arg(++number, 2, 10, QLatin1Char('0')).arg(page->objectName()));
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
        std::vector<std::string> faults = cutTexts(page);
        if (page == ui->sfpTab) {
            // The SFP panel's columns are laid out without spacing.
            const std::vector<std::string> touching = touchingTexts(ui->sfpDisp);
            faults.insert(faults.end(), touching.begin(), touching.end());
        }
        for (const std::string& fault : faults) {
            ADD_FAILURE() << fault;
        }
    }
    SCOPED_TRACE("tool bar");
    for (const std::string& cut : cutTexts(ui->toolBar)) {
        ADD_FAILURE() << cut;
    }
}

TEST_F(WindowTextsFit, SuiteModeListShowsEachItemWholeAndEachIconOnItsRow) {
    Ui_MainWindow* ui = window->form();
    showPage(ui->ambrel_tab);
    QComboBox* modes = ui->AmbrelModeComboBox;
    ASSERT_EQ(modes->count(), 5);
    const QSize iconSize = modes->iconSize();
    const QDir pictures = manager_testing::screenshotFolder();

    // The closed box: each item as the current one, its icon and text inside
    // the box's field.
    QStyleOptionComboBox option;
    option.initFrom(modes);
    const QRect field =
        modes->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, modes);
    for (int row = 0; row < modes->count(); ++row) {
        EXPECT_LE(iconSize.width() + 4 + modes->fontMetrics().horizontalAdvance(modes->itemText(row)), field.width())
            << modes->itemText(row).toStdString();
    }
    const QImage box = modes->grab().toImage();
    EXPECT_TRUE(box.save(pictures.filePath(QStringLiteral("suite_mode_box.png"))));

    // The open list, the whole suite's item (the current one) highlighted.
    ASSERT_EQ(modes->currentIndex(), 0);
    modes->showPopup();
    QAbstractItemView* list = modes->view();
    ASSERT_TRUE(processEventsUntil([&] { return list->isVisible() && list->viewport()->width() > 0; }));
    const QImage shown = list->viewport()->grab().toImage();
    EXPECT_TRUE(list->window()->grab().save(pictures.filePath(QStringLiteral("suite_mode_list.png"))));
    modes->hidePopup();
    const int width = shown.width();
    // A row's colour where nothing is drawn on it: at its right end.
    auto rowColour = [&](int row) {
        return shown.pixelColor(width - 2, list->visualRect(list->model()->index(row, 0)).center().y());
    };
    for (int row = 0; row < modes->count(); ++row) {
        SCOPED_TRACE(modes->itemText(row).toStdString());
        EXPECT_GE(list->viewport()->width(),
                  list->fontMetrics().horizontalAdvance(modes->itemText(row)) + iconSize.width());
        // Every drawn pixel of the row ends before the list's edge.
        const QRect rect = list->visualRect(list->model()->index(row, 0)).intersected(shown.rect());
        const QColor background = rowColour(row);
        int rightmost = rect.left();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x < width; ++x) {
                if (shown.pixelColor(x, y) != background) {
                    rightmost = std::max(rightmost, x);
                }
            }
        }
        EXPECT_LT(rightmost, width - 4) << "the text runs into the list's edge";
    }

    // Each icon on every ground it is drawn on: a plain row, the highlighted
    // row (in the Active form a menu draws there, or the Selected form of an
    // item view; the highlight follows the pointer over any row), and the
    // closed box's face.
    struct Ground {
        const char* name;
        QColor colour;
        QIcon::Mode mode;
    };
    const Ground grounds[] = {
        {"plain row", rowColour(1), QIcon::Normal},
        {"highlighted row, menu", rowColour(0), QIcon::Active},
        {"highlighted row, item view", rowColour(0), QIcon::Selected},
        {"closed box", box.pixelColor(field.right() - 2, field.center().y()), QIcon::Normal},
    };
    for (int row = 0; row < modes->count(); ++row) {
        for (const Ground& ground : grounds) {
            EXPECT_GE(shareStandingOut(modes->itemIcon(row).pixmap(iconSize, ground.mode), ground.colour),
                      kVisibleShare)
                << modes->itemText(row).toStdString() << " on the " << ground.name << " ("
                << ground.colour.name().toStdString() << ")";
        }
    }
}

TEST_F(WindowTextsFit, SuiteCaptureMachineSettingsShowTheirRowsWithoutScrollingOnEitherDevice) {
    Ui_MainWindow* ui = window->form();
    ASSERT_EQ(ui->settingsToolBox->currentWidget(), ui->capture_machine_settings);
    const QScrollArea* area = scrollAreaOf(ui->capture_machine_settings);
    ASSERT_NE(area, nullptr);
    const QDir pictures = manager_testing::screenshotFolder();
    for (int device = 0; device < window->deviceSelector->count(); ++device) {
        SCOPED_TRACE("device " + std::to_string(device + 1));
        window->deviceSelector->setCurrentIndex(device);
        showPage(ui->ambrel_tab);
        EXPECT_TRUE(window->grab().save(
            pictures.filePath(QStringLiteral("suite_settings_device_%1.png").arg(device + 1))));
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        EXPECT_GE(area->viewport()->height(), ui->capture_machine_settings->minimumSizeHint().height());
        // Its three rows inside the part of the page the area shows.
        const QWidget* const rows[] = {ui->AmbrelEditServer, ui->AmbrelBrowse, ui->AmbrelBrowse_2};
        for (const QWidget* row : rows) {
            const QRect inArea(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
            EXPECT_TRUE(area->viewport()->rect().contains(inArea)) << row->objectName().toStdString();
        }
    }
}

}  // namespace
