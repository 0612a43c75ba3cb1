#pragma once

// The time axis the live charts share: "hh:mm:ss" labels at a fixed step of
// seconds, and a window that ends a quarter second after the newest point,
// so the newest point is never drawn on the border.

#include <qcustomplot.h>

// Date-time labels at a step the caller sets, instead of one the library
// picks from the range.
class FixedStepDateTimeTicker : public QCPAxisTickerDateTime {
public:
    void setTickStep(double seconds) { tickStep_ = seconds; }
    double tickStep() const { return tickStep_; }

protected:
    double getTickStep(const QCPRange& range) override;

private:
    double tickStep_ = 10;
};

// Gives the axis an "hh:mm:ss" ticker with a step of tickStepSeconds.
void setUpTimeAxis(QCPAxis* axis, double tickStepSeconds);

// Shows the span seconds up to newestKey (plus a quarter second), ticks every
// span / 10 seconds.
void showTimeWindow(QCPAxis* axis, double newestKey, double spanSeconds);
// The same window with ticks every tickStepSeconds.
void showTimeWindow(QCPAxis* axis, double newestKey, double spanSeconds, double tickStepSeconds);

// Widens the value axis to the graph's data when the graph is really shown;
// never narrows it.
void widenValueAxisToVisibleGraph(QCPGraph* graph);
