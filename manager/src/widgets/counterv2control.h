#pragma once

// The panel of one configurable hardware counter: its number, its match
// conditions, its count and rate, and a small chart of the rate. Sixteen of
// them stand on the second Counters page; the window numbers and feeds them.

#include <NerivoAPI.h>

#include <QWidget>

class QCustomPlot;
class QGridLayout;
class QLabel;
class QPushButton;

class CounterV2Control : public QWidget {
    Q_OBJECT

public:
    explicit CounterV2Control(QWidget* parent = nullptr);

    int getNumber() const { return config.index; }
    NerivoAPICounterV2 getConfig() const { return config; }
    bool getHidden() const { return hidden == 1; }

signals:
    void CounterConfigChanged(int n);

private:
    void buildPanel();

    NerivoAPICounterV2 config{};
    int32_t hidden = 0;
    bool resetPending = false;
    bool clearPending = false;
};
