#pragma once

// The SFP page's module panel: what the device decoded from the modules in
// port A and port B side by side, with buttons that open each port's
// transceiver and options windows.

#include "widgets/sfp_info.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <memory>

class QGridLayout;
class QPushButton;
class Ui_SFPDisplay;

class SFPDisplay : public QWidget {
    Q_OBJECT

public:
    explicit SFPDisplay(QWidget* parent = nullptr);
    ~SFPDisplay() override;

    // The buttons in pairs, port A first: transceiver, options, enhanced options.
    QList<QPushButton*> buttons() const;

    // One status reading's SFP part; a reading without SFP data empties the
    // texts and keeps the last record for the detail windows.
    void showModuleInfo(const SfpInfo* info);

public slots:
    void slot_ShowTransceiverA();
    void slot_ShowTransceiverB();
    void slot_ShowOptionsA();
    void slot_ShowOptionsB();

private:
    enum Section { Vendor, BitRate, ModuleType, Length };

    void openOptionsWindow(int port);
    void openTransceiverWindow(int port);
    void setSectionText(int section, int row, int port, const QString& text);
    void clearAll();
    void clearPort(int port);
    void clearDiagnostics(int port);
    void showModule(int port, const SfpModuleRecord& module);
    void showDiagnostics(int port, const SfpModuleRecord& module);

    std::unique_ptr<Ui_SFPDisplay> ui;
    QList<QGridLayout*> sectionLayouts;
    QList<QPair<QPushButton*, QPushButton*>> detailButtons;
    SfpInfo sfpInfo{};
};
