// The plot's clicked(): a left release within 4 pixels (Manhattan) of the
// press, after the library's mouseRelease and before its selection handling
// and object click signals.

#include "widgets/clickableplot.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A plot with one horizontal line through its middle, and the signals of a
// release in the order they came.
class RecordedPlot {
public:
    RecordedPlot() {
        plot.resize(400, 300);
        plot.setInteractions(QCP::iSelectPlottables);
        QCPGraph* graph = plot.addGraph();
        for (int x = 0; x <= 10; ++x) graph->addData(x, 5);
        plot.xAxis->setRange(0, 10);
        plot.yAxis->setRange(0, 10);
        plot.replot();
        onLine = graph->coordsToPixels(5, 5).toPoint();
        QObject::connect(&plot, &QCustomPlot::mouseRelease, [this] { order << "mouseRelease"; });
        QObject::connect(&plot, &ClickablePlot::clicked, [this] { order << "clicked"; });
        QObject::connect(&plot, &QCustomPlot::selectionChangedByUser, [this] { order << "selection"; });
        QObject::connect(&plot, &QCustomPlot::plottableClick, [this] { order << "plottableClick"; });
    }

    void send(QEvent::Type type, Qt::MouseButton button, QPoint offset) {
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        QMouseEvent event(type, onLine + offset, plot.mapToGlobal(onLine + offset), changed, held, Qt::NoModifier);
        QApplication::sendEvent(&plot, &event);
    }

    ClickablePlot plot;
    QPoint onLine;
    QStringList order;
};

struct ClickCase {
    const char* name;
    Qt::MouseButton button;
    std::vector<QPoint> moves;  // where the mouse goes between press and release
    QPoint release;
    QStringList expected;
};

TEST(ClickablePlot, ClickComesAfterMouseReleaseAndBeforeTheLibrarysHandling) {
    const QStringList click{"mouseRelease", "clicked", "selection", "plottableClick"};
    // The library itself takes a release as a click only while the mouse
    // never went more than 3 pixels away.
    const ClickCase cases[] = {
        {"left in place", Qt::LeftButton, {}, {0, 0}, click},
        {"left 1 away", Qt::LeftButton, {{1, 0}}, {1, 0}, click},
        {"left 4 away", Qt::LeftButton, {{2, 2}}, {2, 2}, {"mouseRelease", "clicked"}},
        {"left 5 away", Qt::LeftButton, {{3, 2}}, {3, 2}, {"mouseRelease"}},
        {"left 5 away upwards", Qt::LeftButton, {{0, -5}}, {0, -5}, {"mouseRelease"}},
        {"left drag that returns", Qt::LeftButton, {{30, 0}, {60, 20}, {1, 1}}, {1, 1}, {"mouseRelease", "clicked"}},
        {"left drag that ends away", Qt::LeftButton, {{30, 0}}, {30, 0}, {"mouseRelease"}},
        {"right in place", Qt::RightButton, {}, {0, 0}, {"mouseRelease", "plottableClick"}},
        {"middle in place", Qt::MiddleButton, {}, {0, 0}, {"mouseRelease", "plottableClick"}},
        {"right 4 away", Qt::RightButton, {{2, 2}}, {2, 2}, {"mouseRelease"}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedPlot recorded;
        recorded.send(QEvent::MouseButtonPress, c.button, {0, 0});
        for (QPoint move : c.moves) recorded.send(QEvent::MouseMove, c.button, move);
        recorded.send(QEvent::MouseButtonRelease, c.button, c.release);
        EXPECT_EQ(recorded.order, c.expected);
    }
}

TEST(ClickablePlot, EveryButtonsPressMovesTheClicksOrigin) {
    RecordedPlot recorded;
    recorded.send(QEvent::MouseButtonPress, Qt::LeftButton, {0, 0});
    recorded.send(QEvent::MouseButtonRelease, Qt::LeftButton, {0, 0});
    recorded.send(QEvent::MouseButtonPress, Qt::RightButton, {20, 0});
    recorded.send(QEvent::MouseButtonRelease, Qt::RightButton, {20, 0});
    recorded.order.clear();
    // Released where the left press was, but 20 pixels from the last press.
    recorded.send(QEvent::MouseButtonRelease, Qt::LeftButton, {0, 0});
    EXPECT_FALSE(recorded.order.contains("clicked"));
    EXPECT_TRUE(recorded.plot.inherits("QCustomPlot"));
}

}  // namespace
