/*
 * Scrolls a chart's time axis along with its newest point. setUpTimeAxis installs the ticker that
 * showTimeWindow later looks up on the axis to change its step, so it has to run first.
 */
#include "charts/time_axis.h"

namespace {

constexpr double kRightMarginSeconds = 0.25;
constexpr double kTicksPerWindow = 10;

}  // namespace

double FixedStepDateTimeTicker::getTickStep(const QCPRange&) { return tickStep_; }

void setUpTimeAxis(QCPAxis* axis, double tickStepSeconds) {
    auto ticker = QSharedPointer<FixedStepDateTimeTicker>::create();
    ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
    ticker->setTickStep(tickStepSeconds);
    axis->setTicker(ticker);
}

void showTimeWindow(QCPAxis* axis, double newestKey, double spanSeconds) {
    showTimeWindow(axis, newestKey, spanSeconds, spanSeconds / kTicksPerWindow);
}

void showTimeWindow(QCPAxis* axis, double newestKey, double spanSeconds, double tickStepSeconds) {
    // The margin shifts the window without widening it: newestKey 100 with a span of 60 shows
    // 40.25 to 100.25.
    axis->setRange(newestKey + kRightMarginSeconds - spanSeconds, newestKey + kRightMarginSeconds);
    // With another kind of ticker the cast gives null, and only the range changes.
    if (auto ticker = axis->ticker().dynamicCast<FixedStepDateTimeTicker>()) {
        ticker->setTickStep(tickStepSeconds);
    }
}

void widenValueAxisToVisibleGraph(QCPGraph* graph) {
    if (graph->realVisibility()) {
        // True allows enlarging only; false also counts points outside the visible key range.
        graph->rescaleValueAxis(true, false);
    }
}
