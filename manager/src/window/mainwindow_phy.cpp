// The PHY register tables of the Network Ports page, for devices with RJ45
// PHYs; column 1 port A, column 2 port B.

#include "window/mainwindow.h"

#include "status/phy_texts.h"
#include "ui_mainwindow.h"
#include "widgets/table_cells.h"

namespace {

// Fills the three PHY tables from a sample's link status, or blanks their port columns when the
// device type lacks the kRj45Phy bit. showPhyTables gets each port's texts from phyTexts, and
// setColumn writes them from row 0 down. The crossover row is a running total, carried from sample
// to sample in mdiCrossoverTotals.
constexpr NerivoAPICapabilities kRj45Phy = 0x400;
constexpr int kMdiCrossoverRow = 17;

// A list shorter than the table leaves the rows below it as they were.
void setColumn(QTableWidget* table, int column, const QStringList& texts) {
    for (int row = 0; row < texts.size(); ++row) {
        setCellText(table, row, column, texts[row]);
    }
}

}  // namespace

void MainWindow::showPhyTables(const StatsThreadInfo& info) {
    QTableWidget* tables[] = {ui_->physRegsTable1, ui_->physRegsTable2, ui_->physRegsTable3};
    if ((NerivoAPIGetDeviceCapabilities(currentDeviceType) & kRj45Phy) == 0) {
        // Removes the texts of a device shown earlier.
        for (QTableWidget* table : tables) {
            for (int row = 0; row < table->rowCount(); ++row) {
                setCellText(table, row, 1, QString());
                setCellText(table, row, 2, QString());
            }
        }
        return;
    }
    const NerivoAPIPortLink* links[] = {&info.linkStatus.portA, &info.linkStatus.portB};
    for (int port = 0; port < 2; ++port) {
        const NerivoAPIPortLink& link = *links[port];
        const NerivoAPIPhyPortStatus& phy = info.linkStatus.phy[port];
        const PhyTexts texts = phyTexts(link, phy);
        const int column = port + 1;
        setColumn(ui_->physRegsTable1, column, texts.link);
        setColumn(ui_->physRegsTable2, column, texts.partner);
        setColumn(ui_->physRegsTable3, column, texts.errors);
        mdiCrossoverTotals[port] = nextMdiCrossoverTotal(mdiCrossoverTotals[port], link, phy);
        // Must follow setColumn, which would overwrite this row if texts.errors reaches it.
        setCellText(ui_->physRegsTable3, kMdiCrossoverRow, column, QString::number(mdiCrossoverTotals[port]));
    }
}
