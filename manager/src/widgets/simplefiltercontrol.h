#pragma once

// The filters page's editor of the device's simple packet filter: source and
// destination MAC address, IP address and port, each with its match mode.
// It starts empty; the window loads a device's filter into it and reads the
// edited one back.

#include <QWidget>

class SimpleFilterControl : public QWidget {
    Q_OBJECT

public:
    explicit SimpleFilterControl(QWidget* parent = nullptr);
};
