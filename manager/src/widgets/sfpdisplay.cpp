#include "widgets/sfpdisplay.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

struct DetailRow {
    const char* caption;
    const char* portA;
    const char* portB;
};

const DetailRow kDetailRows[] = {
    {"Transceiver", "pushButton", "pushButton_2"},
    {"Options", "pushButton_3", "pushButton_4"},
    {"Enhanced options", "pushButton_5", "pushButton_6"},
};

}  // namespace

SFPDisplay::SFPDisplay(QWidget* parent) : QWidget(parent) { buildPanel(); }

void SFPDisplay::buildPanel() {
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->addWidget(new QLabel(tr("Port A"), this), 0, 1);
    grid->addWidget(new QLabel(tr("Port B"), this), 0, 2);
    int row = 1;
    for (const DetailRow& detail : kDetailRows) {
        grid->addWidget(new QLabel(tr(detail.caption), this), row, 0);
        int column = 1;
        for (const char* name : {detail.portA, detail.portB}) {
            auto* button = new QPushButton(QStringLiteral("..."), this);
            button->setObjectName(name);
            detailButtons.append(button);
            grid->addWidget(button, row, column++);
        }
        ++row;
    }
    grid->setRowStretch(row, 1);
}

void SFPDisplay::showModuleInfo(const SfpInfo& info) {
    if (info.valid != 0) {
        modules[0] = info.modules[0];
        modules[1] = info.modules[1];
    }
}
