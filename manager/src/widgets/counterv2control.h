#pragma once

// The panel of one configurable hardware counter: its number, its match
// conditions, its count and rate, and a small chart of the rate. Sixteen of
// them stand on the second Counters page; the window numbers, loads, saves
// and feeds them. The panel itself never talks to the device or the store.

#include "status/statistics_sample.h"

#include <NerivoAPI.h>

#include <QWidget>

#include <array>
#include <memory>

class Ui_CounterV2Control;

class CounterV2Control : public QWidget {
    Q_OBJECT

public:
    explicit CounterV2Control(QWidget* parent = nullptr);
    ~CounterV2Control() override;

    void setNumber(int n);
    int getNumber() const { return config.index; }
    void setConfig(const NerivoAPICounterV2& cfg);
    NerivoAPICounterV2 getConfig() const { return config; }
    // Hides QWidget's own on purpose: the window stores what it set here.
    // Reach the panel as a CounterV2Control, never through a QWidget*.
    void setHidden(bool hide);
    bool getHidden() const { return hidden == 1; }

    // The count shows the device's own count from the next sample on, and
    // the chart starts empty.
    void Reset();
    // One sample of the device's counters, a second after the last one.
    void Update(const CounterV2Values& values);

    Ui_CounterV2Control* form() const { return ui.get(); }

signals:
    void CounterConfigChanged(int n);

private slots:
    void on_editBtn_clicked();
    void on_resetBtn_clicked();

private:
    void setUpChart();
    void addRatePoint(double rate);

    std::unique_ptr<Ui_CounterV2Control> ui;
    CounterV2Values baseline{};
    CounterV2Values previous{};
    bool resetPending = false;
    bool clearPending = false;
    NerivoAPICounterV2 config{};
    int32_t hidden = 0;
    // Condition label colours for the states -1, 0 and 1.
    const std::array<const char*, 3> stateColours{"silver", "red", "lime"};
};
