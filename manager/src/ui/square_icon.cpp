/*
 * Crops a picture to its drawn part, centres that in a transparent square and keeps the icon by
 * path in a static hash. A picture that changes on disk later is not read again.
 */
#include "ui/square_icon.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <algorithm>

namespace {

QRect drawnPart(const QImage& image) {
    QRect drawn;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                // Uniting with a null rectangle gives the other one, so the first drawn pixel
                // starts the bounds.
                drawn |= QRect(x, y, 1, 1);
            }
        }
    }
    return drawn;
}

}  // namespace

QImage squareOfDrawnPart(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRect drawn = drawnPart(image);
    if (drawn.isEmpty()) {
        return picture;
    }
    const int side = std::max(drawn.width(), drawn.height());
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    // A drawn part of 20 by 60 gives a side of 60 and lands at x 20, y 0.
    painter.drawImage(QPoint((side - drawn.width()) / 2, (side - drawn.height()) / 2), image, drawn);
    return square;
}

QIcon squareIcon(const QString& path) {
    static QHash<QString, QIcon> made;
    auto found = made.find(path);
    if (found == made.end()) {
        found = made.insert(path, QIcon(QPixmap::fromImage(squareOfDrawnPart(QImage(path)))));
    }
    return *found;
}
