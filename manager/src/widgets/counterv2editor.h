#pragma once

// The dialog in which the user sets the conditions of one configurable
// counter: IP version with an address and mask that may hold wildcards,
// cast type, layer-4 protocol, CRC state, packet size, ports and counting
// mode. It edits a copy of the counter's record; its caller runs it modally
// and takes the record back when it was accepted.

#include <NerivoAPI.h>

#include <QDialog>

#include <memory>

class Ui_CounterV2Editor;

class CounterV2Editor : public QDialog {
    Q_OBJECT

public:
    explicit CounterV2Editor(QWidget* parent = nullptr);
    ~CounterV2Editor() override;

    bool setConfig(const NerivoAPICounterV2& config);
    bool getConfig(NerivoAPICounterV2& config) const;

    // Record to form.
    void updateForm();
    // Form to record. False, the record unchanged and the fields that did
    // not read red, when a used address or the size does not read: such a
    // text would otherwise match every packet of its kind.
    bool updateConfig();

    Ui_CounterV2Editor* form() const { return ui.get(); }

private slots:
    void on_ipv4CB_stateChanged(int arg1);
    void on_ipv6CB_stateChanged(int arg1);
    void on_sizeCBox_currentIndexChanged(int index);
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    std::unique_ptr<Ui_CounterV2Editor> ui;
    NerivoAPICounterV2 config{};
};
