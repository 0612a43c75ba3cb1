/*
 * Edits a copy of one counter's record in a form. setConfig stores the record and fills the form;
 * confirming reads the form back through updateConfig, and the dialog is accepted only if the
 * fields in use could be read. getConfig returns the stored copy, which therefore holds the edits
 * only after such a read. Boxes with three states stand for "does not matter", 0 and 1, and their
 * slots keep the address edits enabled to match.
 */
#include "widgets/counterv2editor.h"

#include "ui_counterv2editor.h"
#include "widgets/counter_address.h"
#include "widgets/qipvalidator.h"

#include <QIntValidator>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

const QString kFailedStyle = QStringLiteral("color: red");
constexpr int kLargestSize = 65535;

// Empty for a value that is none of the three states, which tells the callers to leave the form as
// it is.
std::optional<Qt::CheckState> checkStateOf(NerivoAPIState state) {
    switch (state) {
    case NerivoAPIState_DontCare: return Qt::PartiallyChecked;
    case 0: return Qt::Unchecked;
    case 1: return Qt::Checked;
    default: return std::nullopt;
    }
}

NerivoAPIState stateOf(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    default: return NerivoAPIState_DontCare;
    }
}

// Leaves the box as it is for a value outside the tri-state.
void showState(QCheckBox* box, NerivoAPIState state) {
    if (const std::optional<Qt::CheckState> checkState = checkStateOf(state)) {
        box->setCheckState(*checkState);
    }
}

// The address edit of one family: its text only while its box alone is set.
void showAddress(QCheckBox* box, QLineEdit* edit, NerivoAPIState state, NerivoAPIState otherState,
                 const NerivoAPICounterV2& config, CounterFamily family) {
    // Returns before the edit is touched as well, so box and text stay in step.
    if (!checkStateOf(state)) {
        return;
    }
    // Changing the box can run its slot, which goes by the other box as it stands, perhaps still
    // showing the previous record. The lines after it settle the edit from the record itself, so
    // they have to come later.
    showState(box, state);
    const bool shown = state == 1 && otherState != 1;
    edit->setEnabled(shown);
    edit->setText(shown ? counterAddressText(config, family) : QString());
}

// Follows a box: an address edit is usable exactly when its own box is
// checked and the other one is not.
void followAddressBox(int state, QLineEdit* own, const QCheckBox* other, QLineEdit* otherEdit) {
    if (state == Qt::Unchecked || state == Qt::PartiallyChecked) {
        // With both boxes checked both edits are disabled; clearing one box leaves the other
        // family alone in use, so its edit becomes usable again.
        if (other->checkState() == Qt::Checked) {
            otherEdit->setEnabled(true);
        }
        own->setEnabled(false);
    } else if (state == Qt::Checked) {
        // Two checked families leave no single address to enter, and updateConfig reads neither
        // edit in that case.
        if (other->checkState() == Qt::Checked) {
            own->setEnabled(false);
            otherEdit->setEnabled(false);
        } else {
            own->setEnabled(true);
        }
    }
}

}  // namespace

CounterV2Editor::CounterV2Editor(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui_CounterV2Editor>()) {
    ui->setupUi(this);
    // The dialog owns the validators. They restrain typing, but an edit can still hold unfinished
    // text, such as an empty size, so updateConfig checks the fields again.
    ui->ipv4TB->setValidator(new QIpValidator(this, true, false));
    ui->ipv6TB->setValidator(new QIpValidator(this, false, true));
    ui->sizeTB->setValidator(new QIntValidator(0, kLargestSize, this));
}

CounterV2Editor::~CounterV2Editor() = default;

bool CounterV2Editor::setConfig(const NerivoAPICounterV2& newConfig) {
    config = newConfig;
    updateForm();
    return true;
}

bool CounterV2Editor::getConfig(NerivoAPICounterV2& out) const {
    out = config;
    return true;
}

void CounterV2Editor::updateForm() {
    setWindowTitle(tr("Edit Counter %1").arg(config.index));
    ui->port1CB->setChecked(config.port1 == 1);
    ui->port2CB->setChecked(config.port2 == 1);
    // A mode other than 0 selects the second entry, and confirming stores it as 1.
    ui->modeCBox->setCurrentIndex(config.mode != 0 ? 1 : 0);
    showAddress(ui->ipv4CB, ui->ipv4TB, config.isIPv4, config.isIPv6, config, CounterFamily::IPv4);
    showAddress(ui->ipv6CB, ui->ipv6TB, config.isIPv6, config.isIPv4, config, CounterFamily::IPv6);
    showState(ui->bcastCB, config.isbcast);
    showState(ui->ucastCB, config.isucast);
    showState(ui->mcastCB, config.ismcast);
    showState(ui->icmpCB, config.isicmp);
    showState(ui->udpCB, config.isudp);
    showState(ui->tcpCB, config.istcp);
    showState(ui->crcCB, config.iscrcValid);
    // The list's index is the mode plus one: -1 is entry 0 and 2 is entry 3. A mode outside -1 to
    // 2 leaves the size fields as they were.
    if (config.sizeMode == -1) {
        ui->sizeTB->setText(QStringLiteral("0"));
        ui->sizeTB->setEnabled(false);
        ui->sizeCBox->setCurrentIndex(0);
    } else if (config.sizeMode >= 0 && config.sizeMode <= 2) {
        ui->sizeTB->setText(QStringLiteral("%1").arg(config.size));
        ui->sizeTB->setEnabled(true);
        ui->sizeCBox->setCurrentIndex(config.sizeMode + 1);
    }
}

bool CounterV2Editor::updateConfig() {
    // Changes go into a copy, so a field that does not read leaves the stored record whole.
    // Starting from that record keeps what the form does not show for editing, such as the index.
    NerivoAPICounterV2 edited = config;
    bool read = true;
    // Colours one field and adds its result to the overall one. Nothing returns early, so one
    // attempt marks all the fields that failed, and a corrected field loses its red.
    auto mark = [&read](QLineEdit* field, bool fieldRead) {
        field->setStyleSheet(fieldRead ? QString() : kFailedStyle);
        read = read && fieldRead;
    };

    edited.port1 = ui->port1CB->isChecked() ? 1 : 0;
    edited.port2 = ui->port2CB->isChecked() ? 1 : 0;
    edited.mode = ui->modeCBox->currentIndex() != 0 ? 1 : 0;
    // Cleared up front so that no old address remains when neither family is used.
    std::fill(std::begin(edited.ip), std::end(edited.ip), 0);
    std::fill(std::begin(edited.ipMask), std::end(edited.ipMask), 0);
    edited.isIPv4 = stateOf(ui->ipv4CB);
    edited.isIPv6 = stateOf(ui->ipv6CB);
    // These two exclude each other, so at most one of the reads below fills the address, and the
    // second cannot overwrite the first. A family not in use counts as read, whatever its edit
    // holds.
    const bool ipv4Used = edited.isIPv4 == 1 && edited.isIPv6 != 1;
    const bool ipv6Used = edited.isIPv6 == 1 && edited.isIPv4 != 1;
    mark(ui->ipv4TB, !ipv4Used || readCounterAddress(ui->ipv4TB->text(), CounterFamily::IPv4, edited));
    mark(ui->ipv6TB, !ipv6Used || readCounterAddress(ui->ipv6TB->text(), CounterFamily::IPv6, edited));
    edited.isbcast = stateOf(ui->bcastCB);
    edited.isucast = stateOf(ui->ucastCB);
    edited.ismcast = stateOf(ui->mcastCB);
    edited.isicmp = stateOf(ui->icmpCB);
    edited.isudp = stateOf(ui->udpCB);
    edited.istcp = stateOf(ui->tcpCB);
    edited.iscrcValid = stateOf(ui->crcCB);

    const int sizeIndex = ui->sizeCBox->currentIndex();
    if (sizeIndex == 0) {
        edited.sizeMode = -1;
        edited.size = 0;
        // The size is not used here, so a red mark from an earlier attempt is taken off.
        mark(ui->sizeTB, true);
    } else if (sizeIndex >= 1 && sizeIndex <= 3) {
        edited.sizeMode = sizeIndex - 1;
        bool number = false;
        const uint size = ui->sizeTB->text().toUInt(&number, 10);
        // "70000" is a number but lies above 65535, so it fails like a text that is no number. The
        // 0 stored for it goes no further, because the copy is then dropped.
        const bool sizeRead = number && size <= static_cast<uint>(kLargestSize);
        edited.size = sizeRead ? static_cast<int32_t>(size) : 0;
        mark(ui->sizeTB, sizeRead);
    }

    if (read) {
        config = edited;
    }
    return read;
}

void CounterV2Editor::on_ipv4CB_stateChanged(int arg1) { followAddressBox(arg1, ui->ipv4TB, ui->ipv6CB, ui->ipv6TB); }

void CounterV2Editor::on_ipv6CB_stateChanged(int arg1) { followAddressBox(arg1, ui->ipv6TB, ui->ipv4CB, ui->ipv4TB); }

void CounterV2Editor::on_sizeCBox_currentIndexChanged(int index) {
    // The same rule updateForm applies: entry 0 needs no size. An index outside the four entries,
    // such as -1 for no selection, changes nothing.
    if (index == 0) {
        ui->sizeTB->setEnabled(false);
    } else if (index >= 1 && index <= 3) {
        ui->sizeTB->setEnabled(true);
    }
}

void CounterV2Editor::on_buttonBox_accepted() {
    // After a failed read the dialog stays open with the failed fields in red.
    if (updateConfig()) {
        accept();
    }
}

void CounterV2Editor::on_buttonBox_rejected() { reject(); }
