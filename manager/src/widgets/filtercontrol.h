#pragma once

// The filters page's editor of the device's pattern filter: a 16-byte pattern
// in which any byte may be a wildcard. Every edit is announced through
// signal_filterChanged(), so the window can offer to send the new pattern.

#include <QWidget>

class FilterControl : public QWidget {
    Q_OBJECT

public:
    explicit FilterControl(QWidget* parent = nullptr);

    static constexpr int kPatternLength = 16;

signals:
    void signal_filterChanged();
};
