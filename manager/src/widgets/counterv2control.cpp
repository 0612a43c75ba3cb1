#include "widgets/counterv2control.h"

#include <qcustomplot.h>

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kLabelHeight = 20;

// The condition labels: two rows per column, each with its fixed width.
struct ConditionColumn {
    const char* top;
    const char* topText;
    const char* bottom;
    const char* bottomText;
    int width;
};

const ConditionColumn kConditionColumns[] = {
    {"port1Label", "A", "port2Label", "B", 18},          {"ipv4Label", "IPv4", "ipv6Label", "IPv6", 38},
    {"ipaddrLabel", "IP Address/Mask", nullptr, nullptr, 298}, {"ucastLabel", "Ucast", "icmpLabel", "ICMP", 48},
    {"mcastLabel", "Mcast", "udpLabel", "UDP", 48},      {"bcastLabel", "Bcast", "tcpLabel", "TCP", 48},
    {"sizeLabel", "Size", "crcLabel", "CRC", 78},
};

QLabel* fixedLabel(QWidget* parent, const char* name, const QString& text, int width, int height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFixedSize(width, height);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton* smallButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(60, kLabelHeight);
    return button;
}

QLabel* countLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(name);
    label->setFixedWidth(106);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

CounterV2Control::CounterV2Control(QWidget* parent) : QWidget(parent) {
    config.index = 0;
    for (NerivoAPIState* condition : {&config.isIPv4, &config.isIPv6, &config.isbcast, &config.ismcast, &config.isucast,
                                      &config.isicmp, &config.isudp, &config.istcp, &config.iscrcValid,
                                      &config.isDropped}) {
        *condition = NerivoAPIState_DontCare;
    }
    config.sizeMode = -1;
    buildPanel();
}

void CounterV2Control::buildPanel() {
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 0, 0, 1, 13);

    grid->addWidget(fixedLabel(this, "numberLabel", QStringLiteral("N"), 28, 36), 1, 0, 2, 1);
    grid->addWidget(smallButton(this, "editBtn", tr("Edit")), 1, 1);
    grid->addWidget(smallButton(this, "resetBtn", tr("Reset")), 2, 1);
    int column = 2;
    for (const ConditionColumn& condition : kConditionColumns) {
        grid->addWidget(fixedLabel(this, condition.top, tr(condition.topText), condition.width, kLabelHeight), 1, column);
        if (condition.bottom != nullptr) {
            grid->addWidget(fixedLabel(this, condition.bottom, tr(condition.bottomText), condition.width, kLabelHeight),
                            2, column);
        }
        ++column;
    }
    grid->addWidget(countLabel(this, "totalLabel"), 1, column++, 2, 1);
    grid->addWidget(countLabel(this, "rateLabel"), 1, column++, 2, 1);
    auto* gap = new QWidget(this);
    gap->setObjectName(QStringLiteral("widget"));
    gap->setFixedWidth(10);
    grid->addWidget(gap, 1, column++, 2, 1);
    auto* chart = new QCustomPlot(this);
    chart->setObjectName(QStringLiteral("chart"));
    chart->setFixedHeight(36);
    grid->addWidget(chart, 1, column, 2, 1);
}
