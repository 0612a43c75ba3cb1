#pragma once

// The icon theme draws its pictograms in the desktop's dark text colour, and
// its coloured icons mostly dark too: on a list's dark selection they can
// hardly be seen. A highlighted row draws its text in the palette's
// highlighted-text colour; its icon gets a form in that colour as well.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>

// The picture's form for a highlighted row at a size: a one-colour
// pictogram in the colour; a coloured picture in its own colours inside an
// outline of the colour.
QImage highlightedForm(const QImage& picture, const QColor& colour, const QSize& size);

// The icon with that form for the Selected and Active modes at the size (and
// twice it, for a screen of double density); its other forms unchanged.
QIcon withHighlightedForm(const QIcon& icon, const QColor& colour, const QSize& size);
