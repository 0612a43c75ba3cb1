/*
 * Shows a module's transceiver compliance declarations in ten groups. The constructor copies the
 * record, gathers the value labels group by group into one flat list, and showCompliance then
 * writes declaration i into label i. The link between record and form is position alone, so the
 * declaration table, the row counts and the list of group boxes have to change together.
 */
#include "widgets/sfptransceiver.h"

#include "ui_sfptransceiver.h"
#include "widgets/grid_label.h"

#include <QGridLayout>
#include <QLabel>

#include <array>

namespace {

using Declaration = int32_t SfpModuleRecord::*;

// Declaration i of the module, in display order: the left column's groups,
// then the middle's, then the right's.
constexpr std::array<Declaration, 56> kDeclarations = {
    // 10G Ethernet
    &SfpModuleRecord::tenGBaseEr, &SfpModuleRecord::tenGBaseLrm, &SfpModuleRecord::tenGBaseLr,
    &SfpModuleRecord::tenGBaseSr,
    // Infiniband
    &SfpModuleRecord::ib1xSx, &SfpModuleRecord::ib1xLx, &SfpModuleRecord::ib1xCopperActive,
    &SfpModuleRecord::ib1xCopperPassive,
    // SONET
    &SfpModuleRecord::oc192ShortReach, &SfpModuleRecord::oc48LongReach, &SfpModuleRecord::oc48IntermediateReach,
    &SfpModuleRecord::oc48ShortReach, &SfpModuleRecord::oc12LongReach, &SfpModuleRecord::oc12IntermediateReach,
    &SfpModuleRecord::oc12ShortReach, &SfpModuleRecord::oc3LongReach, &SfpModuleRecord::oc3IntermediateReach,
    &SfpModuleRecord::oc3ShortReach, &SfpModuleRecord::sonetReachSpecifier,
    // Gigabit Ethernet
    &SfpModuleRecord::basePx, &SfpModuleRecord::baseBx10, &SfpModuleRecord::fx100Base, &SfpModuleRecord::lx100Base,
    &SfpModuleRecord::t1000Base, &SfpModuleRecord::cx1000Base, &SfpModuleRecord::lx1000Base,
    &SfpModuleRecord::sx1000Base,
    // ESCON
    &SfpModuleRecord::esconMmf, &SfpModuleRecord::esconSmf,
    // Fibre Channel transmitter technology
    &SfpModuleRecord::fcTechSa, &SfpModuleRecord::fcTechLc, &SfpModuleRecord::fcTechElInter,
    &SfpModuleRecord::fcTechElIntra, &SfpModuleRecord::fcTechSn, &SfpModuleRecord::fcTechSl,
    &SfpModuleRecord::fcTechLl,
    // Fibre Channel link length
    &SfpModuleRecord::fcLengthVeryLong, &SfpModuleRecord::fcLengthShort, &SfpModuleRecord::fcLengthIntermediate,
    &SfpModuleRecord::fcLengthLong, &SfpModuleRecord::fcLengthMedium,
    // SFP+ cable technology
    &SfpModuleRecord::activeCable, &SfpModuleRecord::passiveCable,
    // Fibre Channel transmission media
    &SfpModuleRecord::fcMediaTw, &SfpModuleRecord::fcMediaTp, &SfpModuleRecord::fcMediaMi,
    &SfpModuleRecord::fcMediaTv, &SfpModuleRecord::fcMediaM6, &SfpModuleRecord::fcMediaM5,
    &SfpModuleRecord::fcMediaSm,
    // Fibre Channel speed
    &SfpModuleRecord::fcSpeed1600, &SfpModuleRecord::fcSpeed1200, &SfpModuleRecord::fcSpeed800,
    &SfpModuleRecord::fcSpeed400, &SfpModuleRecord::fcSpeed200, &SfpModuleRecord::fcSpeed100};

// Value rows per group, in the order of kDeclarations. They add up to 56, the size of that table;
// a smaller sum would leave showCompliance without a label for the last declarations.
constexpr std::array<int32_t, 10> kGroupRows = {4, 4, 11, 8, 2, 7, 5, 2, 7, 6};
// Index of sonetReachSpecifier: the first two groups take 0 to 7 and SONET takes 8 to 18, with the
// specifier last.
constexpr int kReachRow = 18;

// Indexed directly by the reach code, so the order is fixed.
const std::array<const char*, 7> kReachTexts = {"SONET SR",   "SONET SR-1", "SONET IR-1", "SONET IR-2",
                                                "SONET LR-1", "SONET LR-2", "SONET LR-3"};

// Code 0 gives "SONET SR" and 6 gives "SONET LR-3"; negative codes and those from 7 up give
// "Unknown" instead of reading outside the table.
QString reachText(int32_t code) {
    const bool known = code >= 0 && code < static_cast<int32_t>(kReachTexts.size());
    return QString::fromLatin1(known ? kReachTexts[code] : "Unknown");
}

}  // namespace

SFPTransceiver::SFPTransceiver(QWidget* parent, const SfpModuleRecord& module)
    : QDialog(parent), ui(std::make_unique<Ui_SFPTransceiver>()), record(module) {
    ui->setupUi(this);
    // The group boxes' numbering is not the display order: the SONET group
    // is groupBox_6, and the Gigabit Ethernet group's grid is gridLayout_4.
    const std::array<QGroupBox*, 10> groups = {ui->groupBox,   ui->groupBox_2, ui->groupBox_6, ui->groupBox_3,
                                               ui->groupBox_4, ui->groupBox_5, ui->groupBox_7, ui->groupBox_8,
                                               ui->groupBox_9, ui->groupBox_10};
    for (size_t group = 0; group < groups.size(); ++group) {
        // The cast gives null for a box whose layout is not a grid, so each group box has to carry
        // a QGridLayout.
        groupLayouts.append(qobject_cast<QGridLayout*>(groups[group]->layout()));
        groupRowCounts.append(kGroupRows[group]);
    }
    // Appending group after group makes the flat index: Gigabit Ethernet's first row is label 19,
    // after 4 + 4 + 11 rows. The number of rows comes from kGroupRows, not from the grid.
    for (int group = 0; group < groupLayouts.size(); ++group) {
        for (int row = 0; row < groupRowCounts.at(group); ++row) {
            valueLabels.append(gridLabel(groupLayouts.at(group), row, 1));
        }
    }
    showCompliance();
}

SFPTransceiver::~SFPTransceiver() = default;

// Needs the full label list, so it runs last in the constructor.
void SFPTransceiver::showCompliance() {
    for (int i = 0; i < static_cast<int>(kDeclarations.size()); ++i) {
        const int32_t declaration = record.*kDeclarations[i];
        // The reach row is tested first because its value is a code, where 0 names a reach. In the
        // other rows 0 means declared and shows "Yes".
        valueLabels.at(i)->setText(i == kReachRow           ? reachText(declaration)
                                   : declaration == 0 ? QStringLiteral("Yes")
                                                      : QStringLiteral("No"));
    }
}
