#pragma once

// The forms' sizes were chosen for the font they were drawn with; in the
// desktop's font a text may need more room. These let a widget take what its
// text needs, and never take room away.

#include <QStringList>

class QGridLayout;
class QTableWidget;
class QToolBox;
class QWidget;

// Raises the widget's maximum size to its size hint; a minimum the form set
// rises with it, so a fixed size stays fixed, now at the text's size.
void growToText(QWidget* widget);

// The column width that shows each of the texts whole in the table's cells.
int cellWidthFor(const QTableWidget* table, const QStringList& texts);

// The texts of a table's column as the form or the window wrote them.
QStringList columnTexts(const QTableWidget* table, int column);

// Columns laid out without spacing keep the style's gap between their texts.
void keepColumnGap(QGridLayout* grid);

// A tool box's open page sits in a scroll area that asks for no height of
// its own, so the page gets what the window leaves and scrolls. Each page's
// area asks for the height its page needs in this font, the pages' rows stay
// at the top of any room beyond it, and the widgets around the box that the
// form gave a fixed minimum height ask for at least what the box needs. Run
// again whenever the window's pages change (another device).
void showToolBoxPagesWhole(QToolBox* box);
