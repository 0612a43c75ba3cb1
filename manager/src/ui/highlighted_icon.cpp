/*
 * Makes icon forms that stand out on a highlighted row. withHighlightedForm takes the icon's
 * largest picture and has highlightedForm draw it at two sizes; isOneColour decides there between
 * a flat silhouette and the picture laid over an outline of silhouettes. The forms join a copy, so
 * the caller's icon stays as it was.
 */
#include "ui/highlighted_icon.h"

#include <QList>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

namespace {

// Channels closer than this count as one colour: antialiasing and scaling
// move them a little.
constexpr int kColourTolerance = 24;

// The outline's width as a share of the picture's side: a pixel at 16.
constexpr double kOutlineShare = 1.0 / 16;

// Pixels with alpha below 64 don't count. The others are compared with the first that counts, not
// with each other: reds of 100 and 124 pass, 100 and 125 don't. A fully transparent picture counts
// as one colour.
bool isOneColour(const QImage& image) {
    bool seen = false;
    QColor first;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 64) {
                continue;
            }
            if (!seen) {
                first = pixel;
                seen = true;
            } else if (std::abs(pixel.red() - first.red()) > kColourTolerance ||
                       std::abs(pixel.green() - first.green()) > kColourTolerance ||
                       std::abs(pixel.blue() - first.blue()) > kColourTolerance) {
                return false;
            }
        }
    }
    return true;
}

// The picture's coverage in the colour.
QImage silhouette(const QImage& picture, const QColor& colour) {
    QImage shape = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shape);
    // SourceIn keeps the alpha already in the shape and replaces only the colour, so soft edges
    // stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), colour);
    painter.end();
    return shape;
}

}  // namespace

QImage highlightedForm(const QImage& picture, const QColor& colour, const QSize& size) {
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    const bool oneColour = isOneColour(source);
    // A coloured picture shrinks by the outline, so that the outline stays
    // inside the size.
    const int outline =
        oneColour ? 0 : std::max(1, static_cast<int>(std::min(size.width(), size.height()) * kOutlineShare));
    // At 32 by 32 the outline is 2 and the picture must fit 28 by 28; at 8 by 8 the share is 0.5,
    // cut to 0, so the minimum of 1 applies.
    const QImage inner =
        source.scaled(size - QSize(2 * outline, 2 * outline), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage shape = silhouette(inner, colour);
    QImage form(size, QImage::Format_ARGB32_Premultiplied);
    form.fill(Qt::transparent);
    QPainter painter(&form);
    const QPoint origin((size.width() - inner.width()) / 2, (size.height() - inner.height()) / 2);
    if (oneColour) {
        painter.drawImage(origin, shape);
    } else {
        // Stamps the silhouette at each offset within the outline, 25 times for a width of 2. The
        // picture comes after, or the stamps would cover it.
        for (int dx = -outline; dx <= outline; ++dx) {
            for (int dy = -outline; dy <= outline; ++dy) {
                painter.drawImage(origin + QPoint(dx, dy), shape);
            }
        }
        painter.drawImage(origin, inner);
    }
    painter.end();
    return form;
}

QIcon withHighlightedForm(const QIcon& icon, const QColor& colour, const QSize& size) {
    const QList<QSize> sizes = icon.availableSizes();
    // For an empty list max_element below would return the end iterator, which must not be
    // dereferenced.
    if (sizes.isEmpty() || size.isEmpty()) {
        return icon;
    }
    const QSize largest = *std::max_element(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
        return a.width() * a.height() < b.width() * b.height();
    });
    const QImage picture = icon.pixmap(largest).toImage();
    QIcon highlighted = icon;
    for (const QSize& formSize : {size, size * 2}) {
        const QPixmap form = QPixmap::fromImage(highlightedForm(picture, colour, formSize));
        highlighted.addPixmap(form, QIcon::Selected);
        highlighted.addPixmap(form, QIcon::Active);
    }
    return highlighted;
}
