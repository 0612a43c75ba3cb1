/*
 * Edits a simple filter: setFilter copies a record in and shows it, and readFilter builds a new
 * record from the fields. In between, the check boxes and combo boxes change only the flags and
 * modes of the held filter, while typed addresses and ports stay in their fields until readFilter
 * parses them. Addresses are turned round on the way in and out, since the record stores the last
 * byte first, and a wildcard byte is one whose mask bit is clear.
 */
#include "widgets/simplefiltercontrol.h"

#include "ui_simplefiltercontrol.h"
#include "utils/address_wildcards.h"
#include "widgets/qipvalidator.h"
#include "widgets/qmacvalidator.h"
#include "widgets/simple_filter_fields.h"

#include <QIntValidator>
#include <QStringList>

#include <optional>
#include <vector>

using namespace simple_filter;

namespace {

const QChar kWildcard('*');
const QString kPlainStyle = QStringLiteral("QLabel { }");
const QString kFailedStyle = QStringLiteral("color: red");
constexpr int kMacBytes = 6;
// Six pairs of two characters and five separators.
constexpr int kMacTextLength = 17;
constexpr uint32_t kLargestPort = 65535;

int ipBytes(uint32_t flags) {
    return (flags & IPv6) ? 16 : 4;
}

// Turns the stored bytes round and widens each mask bit to a whole mask byte, so stored bytes 1,
// 0, 168, 192 with all bits set read 192.168.0.1. Bytes with a clear bit are passed on as masked
// out.
QString formatIp(MaskedBytes part, int length) {
    std::vector<uint8_t> address(length), mask(length);
    for (int i = 0; i < length; ++i) {
        address[i] = part.bytes[length - 1 - i];
        mask[i] = part.significant(length - 1 - i) ? 0xFF : 0;
    }
    QString text;
    formatAddressWithMask(bytesToHostAddress(address), bytesToHostAddress(mask), kWildcard, text);
    return text;
}

// Walks from the highest byte down because the address's first pair is stored last; a byte whose
// mask bit is clear becomes "**".
QString formatMac(MaskedBytes part) {
    QStringList pairs;
    for (int n = kMacBytes - 1; n >= 0; --n) {
        pairs << (part.significant(n) ? QStringLiteral("%1").arg(part.bytes[n], 2, 16, QLatin1Char('0'))
                                      : QStringLiteral("**"));
    }
    return pairs.join(QLatin1Char(':'));
}

// Parses the text into an address and a mask and stores the bytes in reverse. It returns false,
// with nothing stored, when parsing fails or either result is of the other IP version.
bool readIp(const QString& text, bool ipv6, MaskedBytes part) {
    QHostAddress address, mask;
    int32_t parsed = ipv6 ? parseIPv6WithWildcard(text, address, mask, kWildcard)
                          : parseIPv4WithWildcard(text, address, mask, kWildcard);
    auto family = ipv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol;
    if (parsed != 0 || address.protocol() != family || mask.protocol() != family) {
        return false;
    }
    std::vector<uint8_t> addressBytes = hostAddressToBytes(address);
    std::vector<uint8_t> maskBytes = hostAddressToBytes(mask);
    const int length = static_cast<int>(addressBytes.size());
    for (int i = 0; i < length; ++i) {
        // Only a byte that is significant as a whole is stored. Any other keeps value zero and a
        // clear mask bit, as the record starts out zeroed.
        if (maskBytes[i] == 0xFF) {
            part.set(length - 1 - i, addressBytes[i]);
        }
    }
    return true;
}

// All six pairs read before any byte is stored, so a field that fails
// leaves its bytes zero.
bool readMac(const QString& text, MaskedBytes part) {
    if (text.size() < kMacTextLength) {
        return false;
    }
    std::optional<uint8_t> bytes[kMacBytes];
    for (int n = kMacBytes - 1; n >= 0; --n) {
        // Byte 5 is read from position 0 and byte 0 from position 15: a step of three characters,
        // two digits and a separator.
        const QString pair = text.mid(3 * (kMacBytes - 1 - n), 2);
        if (pair == QLatin1String("*") || pair == QLatin1String("**")) {
            // The entry stays empty, so the loop below sets neither the byte nor its mask bit.
            continue;
        }
        bool number = false;
        uint value = pair.toUInt(&number, 16);
        if (!number || value > 0xFF) {
            return false;
        }
        bytes[n] = static_cast<uint8_t>(value);
    }
    for (int n = 0; n < kMacBytes; ++n) {
        if (bytes[n]) {
            part.set(n, *bytes[n]);
        }
    }
    return true;
}

// Ports are decimal, as their field's validator is.
std::optional<uint16_t> readPort(const QString& text) {
    bool number = false;
    // Empty text is no number and fails too, while 0 is a valid port.
    uint value = text.toUInt(&number, 10);
    if (!number || value > kLargestPort) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace

// The validators are children of this widget and are freed with it. refresh comes last because it
// writes to the widgets setupUi creates.
SimpleFilterControl::SimpleFilterControl(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui_SimpleFilterControl>()) {
    ui->setupUi(this);
    // Their fixed width was drawn for another font: at least that, and as
    // much as their longest item needs.
    for (QWidget* mode : {ui->macModeCB, ui->ipModeCB, ui->portModeCB}) {
        mode->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    ui->srcIpTB->setValidator(new QIpValidator(this, true, true));
    ui->dstIpTB->setValidator(new QIpValidator(this, true, true));
    ui->srcMacTB->setValidator(new QMacValidator(this));
    ui->dstMacTB->setValidator(new QMacValidator(this));
    ui->dstPortTB->setValidator(new QIntValidator(0, kLargestPort, this));
    ui->srcPortTB->setValidator(new QIntValidator(0, kLargestPort, this));
    refresh();
}

SimpleFilterControl::~SimpleFilterControl() = default;

void SimpleFilterControl::setFilter(const SimpleFilter& newFilter) {
    filter = newFilter;
    refresh();
}

// Brings the boxes, captions and enabled states in line with the held flags and modes, without
// touching the text in the fields. Setting a box can emit its change signal and lead back here
// through setFlag or setMode. That ends by itself: the slot writes back the bit the filter already
// has, and a box that is already right emits nothing.
void SimpleFilterControl::updateLabels() {
    struct Kind {
        uint16_t mode;
        QComboBox* modeBox;
        QLabel* srcLabel;
        const char* eitherCaption;
        const char* srcCaption;
        QWidget* dstWidgets[3];
        uint32_t dstFlag;
        QCheckBox* dstBox;
        QLineEdit* dstEdit;
        uint32_t srcFlag;
        QCheckBox* srcBox;
        QLineEdit* srcEdit;
    };
    const Kind kinds[] = {
        {MacEitherSide, ui->macModeCB, ui->srcMACLabel, "MAC", "Source MAC",
         {ui->dstMACLabel, ui->dstMacCB, ui->dstMacTB}, DstMac, ui->dstMacCB, ui->dstMacTB, SrcMac, ui->srcMacCB,
         ui->srcMacTB},
        {IpEitherSide, ui->ipModeCB, ui->srcIPLabel, "IP", "Source IP", {ui->dstIPLabel, ui->dstIpCB, ui->dstIpTB},
         DstIp, ui->dstIpCB, ui->dstIpTB, SrcIp, ui->srcIpCB, ui->srcIpTB},
        {PortEitherSide, ui->portModeCB, ui->srcPortLabel, "Port", "Source Port",
         {ui->dstPortLabel, ui->dstPortCB, ui->dstPortTB}, DstPort, ui->dstPortCB, ui->dstPortTB, SrcPort,
         ui->srcPortCB, ui->srcPortTB},
    };
    for (const Kind& kind : kinds) {
        const bool eitherSide = (filter.modes & kind.mode) != 0;
        kind.modeBox->setCurrentIndex(eitherSide ? 1 : 0);
        // In either-side mode one address or port stands for both directions, so the destination
        // widgets are hidden and the source field takes the neutral caption.
        for (QWidget* widget : kind.dstWidgets) {
            widget->setVisible(!eitherSide);
        }
        kind.srcLabel->setText(QString::fromLatin1(eitherSide ? kind.eitherCaption : kind.srcCaption));
        const bool dstOn = (filter.flags & kind.dstFlag) != 0;
        kind.dstBox->setChecked(dstOn);
        kind.dstEdit->setEnabled(dstOn);
        const bool srcOn = (filter.flags & kind.srcFlag) != 0;
        kind.srcEdit->setEnabled(srcOn);
        kind.srcBox->setChecked(srcOn);
    }
}

// Writes all six fields from the held filter and so discards typed text that was not read yet.
// That is why setFlag and setMode call only updateLabels.
void SimpleFilterControl::refresh() {
    updateLabels();
    ui->ipVersionCB->setCurrentIndex((filter.flags & IPv6) ? 1 : 0);
    const int length = ipBytes(filter.flags);
    ui->dstIpTB->setText(formatIp(dstIp(filter), length));
    ui->srcIpTB->setText(formatIp(srcIp(filter), length));
    ui->dstMacTB->setText(formatMac(dstMac(filter)));
    ui->srcMacTB->setText(formatMac(srcMac(filter)));
    ui->dstPortTB->setText(QString::number(filter.port1));
    ui->srcPortTB->setText(QString::number(filter.port2));
}

// Returns 0 when every field in use could be read and -1 otherwise. It goes on after a failure so
// that each bad field is marked in one pass. The output is overwritten in both cases, so the
// caller has to check the result; the held filter stays unchanged.
int SimpleFilterControl::readFilter(SimpleFilter& out) {
    QLineEdit* const fields[] = {ui->dstIpTB, ui->srcIpTB, ui->srcMacTB, ui->dstMacTB, ui->srcPortTB, ui->dstPortTB};
    // Removes the marks of an earlier attempt, also from fields that are not in use this time.
    for (QLineEdit* field : fields) {
        field->setStyleSheet(kPlainStyle);
    }
    bool success = true;
    auto mark = [&success](QLineEdit* field, bool read) {
        if (!read) {
            field->setStyleSheet(kFailedStyle);
            success = false;
        }
    };

    // Starting from zero matters: parts that are not read keep zero bytes and clear mask bits, and
    // the readers only ever set bits.
    out = SimpleFilter{};
    out.flags = filter.flags;
    const QComboBox* const modeBoxes[] = {ui->macModeCB, ui->ipModeCB, ui->portModeCB};
    const uint16_t modes[] = {MacEitherSide, IpEitherSide, PortEitherSide};
    for (int i = 0; i < 3; ++i) {
        if (modeBoxes[i]->currentIndex() == 1) {
            out.modes |= modes[i];
        }
    }

    const bool ipv6 = (filter.flags & IPv6) != 0;
    // A destination field is hidden in either-side mode, so its text is not read even when its
    // flag is set. The same test guards the destination MAC and port below.
    if ((filter.flags & DstIp) && !(filter.modes & IpEitherSide)) {
        mark(ui->dstIpTB, readIp(ui->dstIpTB->text(), ipv6, dstIp(out)));
    }
    if (filter.flags & SrcIp) {
        mark(ui->srcIpTB, readIp(ui->srcIpTB->text(), ipv6, srcIp(out)));
    }
    if ((filter.flags & DstMac) && !(filter.modes & MacEitherSide)) {
        mark(ui->dstMacTB, readMac(ui->dstMacTB->text(), dstMac(out)));
    }
    if (filter.flags & SrcMac) {
        mark(ui->srcMacTB, readMac(ui->srcMacTB->text(), srcMac(out)));
    }
    if (filter.flags & SrcPort) {
        std::optional<uint16_t> port = readPort(ui->srcPortTB->text());
        mark(ui->srcPortTB, port.has_value());
        if (port) {
            out.port2 = *port;
            // A port has no wildcards, so both of its mask bits are set together: bits 18 and 19
            // here, 16 and 17 for the destination port, after the sixteen bits of the source IP.
            out.wildcards2 |= kSrcPortMask;
        }
    }
    if ((filter.flags & DstPort) && !(filter.modes & PortEitherSide)) {
        std::optional<uint16_t> port = readPort(ui->dstPortTB->text());
        mark(ui->dstPortTB, port.has_value());
        if (port) {
            out.port1 = *port;
            out.wildcards2 |= kDstPortMask;
        }
    }
    return success ? 0 : -1;
}

// Changes one flag and leaves the typed text alone. After a switch of IP version the addresses
// stay as typed until readFilter parses them as the new version.
void SimpleFilterControl::setFlag(uint32_t bit, bool on) {
    filter.flags = on ? (filter.flags | bit) : (filter.flags & ~bit);
    updateLabels();
}

// The cast brings the result back to 16 bits, since the bit operations work on int.
void SimpleFilterControl::setMode(uint16_t bit, bool on) {
    filter.modes = static_cast<uint16_t>(on ? (filter.modes | bit) : (filter.modes & ~bit));
    updateLabels();
}

// These slot names follow Qt's on_object_signal pattern for automatic connection, so renaming a
// widget in the form means renaming its slot as well.
void SimpleFilterControl::on_srcMacCB_stateChanged(int arg1) { setFlag(SrcMac, arg1 == Qt::Checked); }
void SimpleFilterControl::on_dstMacCB_stateChanged(int arg1) { setFlag(DstMac, arg1 == Qt::Checked); }
void SimpleFilterControl::on_srcIpCB_stateChanged(int arg1) { setFlag(SrcIp, arg1 == Qt::Checked); }
void SimpleFilterControl::on_dstIpCB_stateChanged(int arg1) { setFlag(DstIp, arg1 == Qt::Checked); }
void SimpleFilterControl::on_srcPortCB_stateChanged(int arg1) { setFlag(SrcPort, arg1 == Qt::Checked); }
void SimpleFilterControl::on_dstPortCB_stateChanged(int arg1) { setFlag(DstPort, arg1 == Qt::Checked); }
// Index 0 is IPv4 and index 1 is IPv6, as refresh sets it.
void SimpleFilterControl::on_ipVersionCB_currentIndexChanged(int index) { setFlag(IPv6, index != 0); }
// In the mode boxes index 0 keeps source and destination apart and index 1 means either side,
// matching updateLabels and readFilter.
void SimpleFilterControl::on_macModeCB_currentIndexChanged(int index) { setMode(MacEitherSide, index != 0); }
void SimpleFilterControl::on_ipModeCB_currentIndexChanged(int index) { setMode(IpEitherSide, index != 0); }
void SimpleFilterControl::on_portModeCB_currentIndexChanged(int index) { setMode(PortEitherSide, index != 0); }
