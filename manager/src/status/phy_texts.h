#pragma once

// The texts of the three PHY register tables of the Network Ports page for
// one port, from what the library reports of its link and PHY registers.

#include "NerivoAPI.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct PhyTexts {
    QStringList link;        // 2 rows: link, master/slave resolution
    QStringList partner;     // 12 rows: the link partner's abilities
    QStringList errors;      // 17 rows: faults and errors; the MDI total is the window's
};

bool linkIsDown(const NerivoAPIPortLink& link);
QString linkText(const NerivoAPIPortLink& link);
PhyTexts phyTexts(const NerivoAPIPortLink& link, const NerivoAPIPhyPortStatus& phy);
// Every word a port's cell of the three tables can show (counts aside), so
// the port columns can be made wide enough before the first status.
QStringList phyCellTexts();

// The running MDI crossover total: 0 while down, else grown by the field
// read as a signed count.
uint64_t nextMdiCrossoverTotal(uint64_t total, const NerivoAPIPortLink& link, const NerivoAPIPhyPortStatus& phy);
