/*
 * Shows which optional functions a module declares, one text per declaration. The constructor
 * copies the record, collects the value labels from two grids into one list, and then showOptions
 * writes the text for row i of the table into label i. Table and form therefore have to keep the
 * same order, and the labels have to be collected before the texts are set.
 */
#include "widgets/sfpoptions.h"

#include "ui_sfpoptions.h"
#include "widgets/grid_label.h"

#include <QGridLayout>
#include <QLabel>

#include <array>

namespace {

struct OptionRow {
    int32_t SfpModuleRecord::*declaration;
    const char* declared;  // the declaration is 0
    const char* otherwise;
};

const char kImplemented[] = "Implemented";
const char kNotImplemented[] = "Not Implemented";
// A third value that only the loss of signal row tells apart; in other rows it gets the same text
// as any nonzero value.
constexpr int32_t kInverted = 2;
// Index of lossOfSignal in kRows; it has to follow if rows are added or moved before it.
constexpr int kLossOfSignalRow = 6;

// Declaration i of the module, in display order.
const std::array<OptionRow, 14> kRows = {{
    {&SfpModuleRecord::cooledTransceiver, "Cooled laser transmitter", "Uncooled laser transmitter or unspecified"},
    {&SfpModuleRecord::powerLevel, "Power Level 2", "Power Level 1 or unspecified"},
    {&SfpModuleRecord::linearReceiverOutput, "Linear receiver output", "Limiting receiver output"},
    {&SfpModuleRecord::rateSelect, kImplemented, kNotImplemented},
    {&SfpModuleRecord::txDisable, kImplemented, kNotImplemented},
    {&SfpModuleRecord::txFault, kImplemented, kNotImplemented},
    {&SfpModuleRecord::lossOfSignal, kImplemented, kNotImplemented},
    {&SfpModuleRecord::alarmWarningFlags, kImplemented, kNotImplemented},
    {&SfpModuleRecord::softTxDisable, kImplemented, kNotImplemented},
    {&SfpModuleRecord::softTxFault, kImplemented, kNotImplemented},
    {&SfpModuleRecord::softRxLos, kImplemented, kNotImplemented},
    {&SfpModuleRecord::softRateSelect, kImplemented, kNotImplemented},
    {&SfpModuleRecord::applicationSelect, kImplemented, kNotImplemented},
    {&SfpModuleRecord::softRateSelectControl, kImplemented, kNotImplemented},
}};

}  // namespace

SFPOptions::SFPOptions(QWidget* parent, const SfpModuleRecord& module)
    : QDialog(parent), ui(std::make_unique<Ui_SFPOptions>()), record(module) {
    ui->setupUi(this);
    // The grids are walked in display order, row by row. Each row needs a label in column 1,
    // because showOptions uses the list without a null check and matches it to kRows by position.
    for (QGridLayout* grid : {ui->gridLayout_2, ui->gridLayout_3}) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            valueLabels.append(gridLabel(grid, row, 1));
        }
    }
    showOptions();
}

SFPOptions::~SFPOptions() = default;

void SFPOptions::showOptions() {
    for (int i = 0; i < static_cast<int>(kRows.size()); ++i) {
        const int32_t declaration = record.*kRows[i].declaration;
        // Zero means declared, so a zeroed record reads as having every function.
        const char* text = declaration == 0 ? kRows[i].declared : kRows[i].otherwise;
        if (i == kLossOfSignalRow && declaration == kInverted) {
            text = "Implemented, Inverted";
        }
        valueLabels.at(i)->setText(QString::fromLatin1(text));
    }
}
