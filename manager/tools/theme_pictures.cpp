/*
 * Reads the theme map into a table of pictures and paints any one of them from the theme's SVG
 * files. load() checks the whole map first and gives no object if one line is bad, so draw() works
 * only from complete entries. draw() paints in layers on a transparent image: the icon, then an
 * emblem or a label in the lower right corner. An icon or emblem that cannot be rendered makes the
 * result a null image.
 */
#include "theme_pictures.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Share of the picture's side that an emblem or a label covers.
constexpr double kOverlayShare = 0.5;

// The largest rectangle of the icon's proportions centred in the area.
QRectF fitted(const QSizeF& iconSize, const QRectF& area) {
    // An icon without a size of its own fills the area. Otherwise a 48 by 24 icon in a 128 by 128
    // area becomes 128 by 64, with 32 pixels free above and below.
    QSizeF size = iconSize.isEmpty() ? area.size() : iconSize.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

bool render(const QString& file, QPainter& painter, const QRectF& area) {
    QSvgRenderer renderer(file);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "draw_resources: %s is missing or no valid SVG\n", qPrintable(file));
        return false;
    }
    renderer.render(&painter, fitted(renderer.defaultSize(), area));
    return true;
}

void drawLabel(QPainter& painter, const QString& label, const QRectF& corner) {
    QFont font;
    font.setBold(true);
    // At least 6 pixels: a 16 pixel picture has a corner of 8, and 8 * 0.7 would give only 5.
    font.setPixelSize(std::max(6, static_cast<int>(corner.height() * 0.7)));
    painter.setFont(font);
    QRectF tag = painter.boundingRect(corner, Qt::AlignCenter, label).adjusted(-corner.height() / 8, 0,
                                                                               corner.height() / 8, 0);
    // Anchored at the right, so a long label grows to the left instead of out of the picture.
    tag.moveBottomRight(corner.bottomRight());
    // This pen draws the frame and the text as well.
    painter.setPen(QPen(QColor(0x23, 0x26, 0x29), std::max(1.0, corner.height() / 16)));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(tag, corner.height() / 6, corner.height() / 6);
    painter.drawText(tag, Qt::AlignCenter, label);
}

}  // namespace

std::optional<ThemePictures> ThemePictures::load(const QString& mapFile, const QDir& theme) {
    QFile file(mapFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "draw_resources: cannot read %s\n", qPrintable(mapFile));
        return std::nullopt;
    }
    ThemePictures pictures;
    pictures.theme_ = theme;
    QTextStream in(&file);
    int number = 0;
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!in.atEnd()) {
        // Blank and comment lines count too, so that the number in the message matches the file.
        ++number;
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QStringList fields = line.split(blanks);
        // value() gives an empty string for a missing field, so a short line gets as far as the
        // count check below.
        ThemePicture picture{fields.value(1), QString(), QString()};
        const QString overlay = fields.value(2);
        if (overlay.startsWith(QLatin1String("emblem="))) {
            picture.emblem = overlay.mid(7);
        } else if (overlay.startsWith(QLatin1String("label="))) {
            picture.label = overlay.mid(6);
        }
        // An unknown third field leaves emblem and label empty, as does "label=" with nothing
        // behind it; both are refused.
        const bool overlayKnown = overlay.isEmpty() || !picture.emblem.isEmpty() || !picture.label.isEmpty();
        if (fields.size() < 2 || fields.size() > 3 || !overlayKnown) {
            std::fprintf(stderr, "draw_resources: %s:%d: want <picture> <icon> [emblem=<icon>|label=<text>]\n",
                         qPrintable(mapFile), number);
            return std::nullopt;
        }
        // A later line for the same picture replaces the earlier one.
        pictures.pictures_[fields[0]] = picture;
    }
    return pictures;
}

QImage ThemePictures::draw(const QString& name, const QSize& size) const {
    // at() throws for a name that is not in the map, so callers ask lists() first.
    const ThemePicture& picture = pictures_.at(name);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF whole(QPointF(0, 0), QSizeF(size));
    if (!render(theme_.filePath(picture.icon), painter, whole)) {
        return QImage();
    }
    // The overlay sits in the lower right corner of the icon's square.
    const double side = std::min(whole.width(), whole.height());
    // For 2040 by 500 the square is 500 wide from x = 770 to 1270, and the overlay covers its
    // lower right 250 pixels, from (1020, 250).
    const QRectF square(whole.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QRectF corner(QPointF(0, 0), QSizeF(side * kOverlayShare, side * kOverlayShare));
    corner.moveBottomRight(square.bottomRight());
    if (!picture.emblem.isEmpty() && !render(theme_.filePath(picture.emblem), painter, corner)) {
        return QImage();
    }
    if (!picture.label.isEmpty()) {
        drawLabel(painter, picture.label, corner);
    }
    return image;
}
