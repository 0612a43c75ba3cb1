/*
 * Scales a tool box's smaller icon pictures up in two passes: the first finds the target size over
 * all items and must be complete before the second replaces an icon.
 */
#include "ui/tool_box_icons.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QToolBox>

namespace {

QSize largestPicture(const QIcon& icon) {
    QSize largest;
    for (const QSize& size : icon.availableSizes()) {
        if (size.width() * size.height() > largest.width() * largest.height()) {
            largest = size;
        }
    }
    return largest;
}

}  // namespace

void drawToolBoxIconsAlike(QToolBox* box) {
    QSize target;
    for (int index = 0; index < box->count(); ++index) {
        // Width and height grow separately: 16 by 24 and 24 by 16 give 24 by 24.
        target = target.expandedTo(largestPicture(box->itemIcon(index)));
    }
    for (int index = 0; index < box->count(); ++index) {
        const QIcon icon = box->itemIcon(index);
        const QSize largest = largestPicture(icon);
        // An item without a picture has nothing to scale.
        if (largest.isEmpty() || largest == target) {
            continue;
        }
        box->setItemIcon(index, QIcon(icon.pixmap(largest).scaled(target, Qt::KeepAspectRatio,
                                                                   Qt::SmoothTransformation)));
    }
}
