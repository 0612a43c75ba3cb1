#pragma once

// The label in one cell of a form's grid, found by position: the SFP windows
// address their value cells by row and column, not by object name.

class QGridLayout;
class QLabel;

// Null when the cell is empty or holds something other than a label.
QLabel* gridLabel(const QGridLayout* grid, int row, int column);
