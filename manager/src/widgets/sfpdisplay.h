#pragma once

// The SFP page's module panel: what the device decoded from the modules in
// port A and port B side by side, with buttons that open each port's
// transceiver and options windows.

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

private:
    void buildPanel();

    QList<QPushButton*> detailButtons;
    // The last valid module data; none until the first status reading.
    SfpModuleRecord modules[2]{};
};
