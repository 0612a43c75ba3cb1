#pragma once

// A non-modal window with the optional signals and functions one port's SFP
// module declares, as they were when the window opened.

#include <NerivoAPI.h>

#include <QDialog>
#include <QList>

#include <memory>

class QLabel;
class Ui_SFPOptions;

class SFPOptions : public QDialog {
    Q_OBJECT

public:
    SFPOptions(QWidget* parent, const SfpModuleRecord& module);
    ~SFPOptions() override;

    // The fourteen value labels: the options, then the enhanced options.
    const QList<QLabel*>& values() const { return valueLabels; }

private:
    void showOptions();

    std::unique_ptr<Ui_SFPOptions> ui;
    QList<QLabel*> valueLabels;
    SfpModuleRecord record;
};
