#pragma once

// The SFP page's module panel: what the device decoded from the modules in
// port A and port B side by side, with buttons that open each port's
// transceiver and options windows.

#include "device/sfp_info.h"

#include <NerivoAPI.h>

#include <QList>
#include <QWidget>

class QPushButton;

class SFPDisplay : public QWidget {
    Q_OBJECT

public:
    explicit SFPDisplay(QWidget* parent = nullptr);

    // The buttons in pairs, port A first: transceiver, options, enhanced options.
    const QList<QPushButton*>& buttons() const { return detailButtons; }

    // The modules of a status reading; readings without SFP data keep the
    // last ones.
    void showModuleInfo(const SfpInfo& info);

private:
    void buildPanel();

    QList<QPushButton*> detailButtons;
    // The last valid module data; none until the first status reading.
    SfpModuleRecord modules[2]{};
};
