#include "utils/text_fit.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QToolBox>
#include <QWidget>

#include <algorithm>

namespace {

// The gap of a style that gives none.
constexpr int kFallbackColumnGap = 6;

}  // namespace

void growToText(QWidget* widget) {
    // Measured in the style it will be drawn with.
    widget->ensurePolished();
    const QSize needed = widget->sizeHint();
    if (widget->maximumWidth() < needed.width()) {
        if (widget->minimumWidth() > 0) {
            widget->setMinimumWidth(needed.width());
        }
        widget->setMaximumWidth(needed.width());
    }
    if (widget->maximumHeight() < needed.height()) {
        if (widget->minimumHeight() > 0) {
            widget->setMinimumHeight(needed.height());
        }
        widget->setMaximumHeight(needed.height());
    }
}

int cellWidthFor(const QTableWidget* table, const QStringList& texts) {
    const QFontMetrics metrics(table->font());
    int widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // Qt's item delegate keeps this margin on both sides of a cell's text.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    return widest + 2 * margin;
}

QStringList columnTexts(const QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem* item = table->item(row, column)) {
            texts << item->text();
        }
    }
    return texts;
}

void keepColumnGap(QGridLayout* grid) {
    if (grid->horizontalSpacing() > 0) {
        return;
    }
    const QWidget* owner = grid->parentWidget();
    const int gap = owner != nullptr ? owner->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) : -1;
    grid->setHorizontalSpacing(gap > 0 ? gap : kFallbackColumnGap);
}

void showToolBoxPagesWhole(QToolBox* box) {
    for (int index = 0; index < box->count(); ++index) {
        QWidget* page = box->widget(index);
        // The page's parent is the scroll area's viewport.
        QWidget* viewport = page->parentWidget();
        auto* area = viewport != nullptr ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area == nullptr) {
            continue;
        }
        page->ensurePolished();
        // A page without a layout asks for nothing.
        const int needed = page->minimumSizeHint().height();
        if (needed > 0) {
            area->setMinimumHeight(needed + 2 * area->frameWidth());
        }
        // Room the window has to spare stays below the rows, which keep their
        // spacing whatever the window's height.
        if (QLayout* layout = page->layout()) {
            layout->setAlignment(Qt::AlignTop);
        }
    }
    // A minimum height the form fixed on a widget around the box outweighs
    // what its layout asks for: at a larger font the window would give that
    // widget less than its layout needs, and the box would draw its item
    // buttons over the open page's rows.
    for (QWidget* around = box->parentWidget(); around != nullptr && !around->isWindow();
         around = around->parentWidget()) {
        QLayout* layout = around->layout();
        if (layout != nullptr && around->minimumHeight() > 0) {
            layout->activate();
            around->setMinimumHeight(std::max(around->minimumHeight(), layout->totalMinimumSize().height()));
        }
    }
}
