#pragma once

// The filters page's editor of the device's simple packet filter: source and
// destination MAC address, IP address and port, each switchable and each
// address with wildcards, and per kind a choice between matching source and
// destination apart or one value on either side. It holds one filter record,
// shows it, and builds a new record from what the user typed, marking every
// field that does not read.

#include <NerivoAPI.h>

#include <QWidget>

#include <memory>

class QLineEdit;
class Ui_SimpleFilterControl;

class SimpleFilterControl : public QWidget {
    Q_OBJECT

public:
    explicit SimpleFilterControl(QWidget* parent = nullptr);
    ~SimpleFilterControl() override;

    void setFilter(const SimpleFilter& filter);
    // 0 when every field in use read, -1 otherwise (those fields turn red);
    // `filter` is filled either way, a field that did not read left zero.
    int readFilter(SimpleFilter& filter);
    void refresh();
    void updateLabels();

private slots:
    void on_srcMacCB_stateChanged(int arg1);
    void on_dstMacCB_stateChanged(int arg1);
    void on_srcIpCB_stateChanged(int arg1);
    void on_dstIpCB_stateChanged(int arg1);
    void on_srcPortCB_stateChanged(int arg1);
    void on_dstPortCB_stateChanged(int arg1);
    void on_ipVersionCB_currentIndexChanged(int index);
    void on_macModeCB_currentIndexChanged(int index);
    void on_ipModeCB_currentIndexChanged(int index);
    void on_portModeCB_currentIndexChanged(int index);

private:
    void setFlag(uint32_t bit, bool on);
    void setMode(uint16_t bit, bool on);

    std::unique_ptr<Ui_SimpleFilterControl> ui;
    SimpleFilter filter{};
};
