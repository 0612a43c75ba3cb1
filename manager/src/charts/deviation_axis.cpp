/*
 * Rescales a graph's value axis to its data, then adjusts the fitted range and sets it back.
 */
#include "charts/deviation_axis.h"

QCPRange deviationRange(const QCPRange& fitted, double minimumSize) {
    QCPRange widened = fitted;
    // Moves only the bound nearer to 0: 5 to 9 becomes 0 to 9.
    widened.expand(0);
    if (widened.size() < minimumSize) {
        double centre = fitted.center();
        return QCPRange(centre - minimumSize / 2, centre + minimumSize / 2);
    }
    return widened;
}

void fitDeviationAxis(QCPGraph* graph) {
    graph->rescaleValueAxis();
    QCPAxis* axis = graph->valueAxis();
    axis->setRange(deviationRange(axis->range()));
}
