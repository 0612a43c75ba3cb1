#pragma once

// The timing chart's value axis: always shows 0, and never less than 4 ns,
// so a steady clock does not turn noise into a wild curve.

#include <qcustomplot.h>

// From the range fitted to the data: widened to contain 0; when that is
// narrower than minimumSize, minimumSize wide around the fitted range's centre.
QCPRange deviationRange(const QCPRange& fitted, double minimumSize = 4);

// Fits the graph's value axis to its data, then applies deviationRange.
void fitDeviationAxis(QCPGraph* graph);
