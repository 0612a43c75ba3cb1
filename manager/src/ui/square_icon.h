#pragma once

// Pictures shown as icons. A tall picture with a small figure in it (the
// suite's eye, made for the boxes) shrinks to a dot when Qt fits it into an
// icon's square; its drawn part, centred in a square of its own, stays
// recognisable at 16 pixels.

#include <QIcon>
#include <QImage>
#include <QString>

// The picture's non-transparent part centred in a transparent square; an
// empty picture stays as it is.
QImage squareOfDrawnPart(const QImage& picture);

// The icon of the resource or file picture at this path, made once per path.
QIcon squareIcon(const QString& path);
