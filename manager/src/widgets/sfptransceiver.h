#pragma once

// A non-modal window with the transceiver compliance codes one port's SFP
// module declares, as they were when the window opened.

#include <NerivoAPI.h>

#include <QDialog>
#include <QList>

#include <memory>

class QGridLayout;
class QLabel;
class Ui_SFPTransceiver;

class SFPTransceiver : public QDialog {
    Q_OBJECT

public:
    SFPTransceiver(QWidget* parent, const SfpModuleRecord& module);
    ~SFPTransceiver() override;

    // The fifty-six value labels, down the left column first.
    const QList<QLabel*>& values() const { return valueLabels; }

private:
    void showCompliance();

    std::unique_ptr<Ui_SFPTransceiver> ui;
    QList<QLabel*> valueLabels;
    QList<QGridLayout*> groupLayouts;
    QList<int32_t> groupRowCounts;
    SfpModuleRecord record;
};
