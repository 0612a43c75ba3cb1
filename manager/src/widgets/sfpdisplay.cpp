/*
 * Shows the SFP readings of ports A and B side by side and opens detail windows for either port. A
 * valid reading is copied into sfpInfo, then each present module is split into section texts and
 * diagnostics, while an absent one is blanked and marked as such. All texts end up in setGridText,
 * which writes to labels found by their grid cell, so the constants and array orders here have to
 * agree with the form. The detail windows take their record from sfpInfo, so they show the last
 * valid reading.
 */
#include "widgets/sfpdisplay.h"

#include "ui_sfpdisplay.h"
#include "utils/text_fit.h"
#include "widgets/grid_label.h"
#include "widgets/sfp_texts.h"
#include "widgets/sfpoptions.h"
#include "widgets/sfptransceiver.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <array>

namespace {

// Text rows of each section, indexed like sectionLayouts. They have to equal the array lengths in
// showModule, since clearPort blanks just this many rows and a longer section would keep old text.
constexpr std::array<int, 4> kSectionRows = {7, 5, 9, 5};
constexpr int kMeasureRows = 5;
constexpr int kFlagRows = 3;

// One measured value: the record field it is read from, the pattern its number goes into and the
// digits after the point.
struct Measure {
    float SfpModuleRecord::*value;
    const char* unit;
    int decimals;
};

// The position here is also the index into each threshold array of the record and decides the grid
// row, so a new order changes all three.
constexpr std::array<Measure, kMeasureRows> kMeasures = {{
    {&SfpModuleRecord::temperature, "%1\u00B0C", 1},
    {&SfpModuleRecord::vcc, "%1V", 2},
    {&SfpModuleRecord::txBias, "%1mA", 3},
    {&SfpModuleRecord::txPower, "%1mW", 4},
    {&SfpModuleRecord::rxPower, "%1mW", 4},
}};

// Threshold columns 1 to 4: low alarm, low warning, high warning, high alarm.
using Thresholds = float[NERIVO_API_SFP_THRESHOLDS];
// Entry 0 goes to grid column 1 and entry 3 to column 4; column 5 holds the measured value itself.
constexpr std::array<Thresholds SfpModuleRecord::*, 4> kThresholdColumns = {
    &SfpModuleRecord::lowAlarm, &SfpModuleRecord::lowWarning, &SfpModuleRecord::highWarning,
    &SfpModuleRecord::highAlarm};

// A vcc of 3.3 with two decimals becomes "3.30V". The pattern is read as UTF-8 because the
// temperature's degree sign is not ASCII.
QString measureText(const Measure& measure, float value) {
    return QString::fromUtf8(measure.unit).arg(QString::number(static_cast<double>(value), 'f', measure.decimals));
}

// The words of the set bits from `first`, in bit order, each with its blank.
QString flagWords(uint32_t flags, int first, std::initializer_list<const char*> words, const QString& none) {
    QString text;
    int bit = first;
    for (const char* word : words) {
        // With first 5 and flags 0x60, bits 5 and 6 are set and the result is "Temperature VCC ".
        if ((flags & (1u << bit)) != 0) {
            text += QString::fromLatin1(word) + QLatin1Char(' ');
        }
        // The bit advances for clear bits too, so a word's place in the list fixes its bit.
        ++bit;
    }
    return text.isEmpty() ? none : text;
}

// Writes one cell; a cell for which gridLabel finds no label is skipped.
void setGridText(const QGridLayout* grid, int row, int column, const QString& text) {
    if (QLabel* label = gridLabel(grid, row, column)) {
        label->setText(text);
    }
}

// A record's text field, up to its NUL or its end.
template <size_t N>
QString recordText(const char (&field)[N]) {
    // The length is bounded by N because a field that fills its whole array has no NUL to stop at.
    return QString::fromUtf8(field, static_cast<int>(qstrnlen(field, N)));
}

// Owned by the panel until closed; it keeps its own copy of the record.
template <typename Window>
void openDetailWindow(SFPDisplay* panel, const SfpModuleRecord& module) {
    auto* window = new Window(panel, module);
    // As a child of the panel, a closed window would otherwise live on until the panel is
    // destroyed. Each click makes a new window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

}  // namespace

// The order matters: setupUi creates the grids and labels that findChildren looks up, and
// sectionLayouts has to be filled before clearAll, which reaches the labels through it.
SFPDisplay::SFPDisplay(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui_SFPDisplay>()) {
    ui->setupUi(this);
    // The form's fixed sizes and gapless columns were drawn for another font.
    for (QGridLayout* grid : findChildren<QGridLayout*>()) {
        keepColumnGap(grid);
    }
    for (QLabel* label : findChildren<QLabel*>()) {
        growToText(label);
    }
    // The position is the section number that setSectionText takes; the form's own layout numbers
    // run in a different order.
    sectionLayouts = {ui->gridLayout_3, ui->gridLayout_5, ui->gridLayout_4, ui->gridLayout_6};
    // In each pair the first button belongs to port A and the second to port B; showModuleInfo
    // enables them by that position.
    detailButtons = {{ui->pushButton, ui->pushButton_2},
                     {ui->pushButton_3, ui->pushButton_4},
                     {ui->pushButton_5, ui->pushButton_6}};
    sfpInfo = SfpInfo{};
    clearAll();
}

SFPDisplay::~SFPDisplay() = default;

// Flattens the pairs, so port A's button comes directly before port B's button of the same kind.
QList<QPushButton*> SFPDisplay::buttons() const {
    QList<QPushButton*> all;
    for (const auto& pair : detailButtons) {
        all << pair.first << pair.second;
    }
    return all;
}

// A null or invalid reading blanks both ports and returns before sfpInfo is replaced. A valid one
// is handled port by port, so one port can be absent while the other shows its module.
void SFPDisplay::showModuleInfo(const SfpInfo* info) {
    if (info == nullptr || info->valid == 0) {
        clearAll();
        return;
    }
    sfpInfo = *info;
    for (int port = 0; port < 2; ++port) {
        const SfpModuleRecord& module = sfpInfo.modules[port];
        const bool present = module.present != 0;
        for (const auto& pair : detailButtons) {
            (port == 0 ? pair.first : pair.second)->setEnabled(present);
        }
        if (!present) {
            // Clearing comes first, since it also blanks the vendor row that then receives
            // "Absent".
            clearPort(port);
            setSectionText(Vendor, 0, port, QStringLiteral("Absent"));
            continue;
        }
        showModule(port, module);
        showDiagnostics(port, module);
    }
}

// Builds one array per section, whose order is the row order on the form, and writes each into the
// port's column. Every row is written, so nothing of an earlier module remains.
void SFPDisplay::showModule(int port, const SfpModuleRecord& module) {
    using namespace sfp_texts;
    // The OUI is masked to 24 bits to fit its six hex digits: 0x01ABCDEF is shown as "0xabcdef".
    const QString vendor[] = {QStringLiteral("Present"),
                              recordText(module.vendorName),
                              QString::asprintf("0x%06x", module.vendorOui & 0xFFFFFFu),
                              recordText(module.partNumber),
                              recordText(module.revision),
                              recordText(module.dateCode),
                              recordText(module.serialNumber)};
    const QString bitRate[] = {nominalBitRate(static_cast<uint32_t>(module.nominalBitrate)),
                               margin(static_cast<uint32_t>(module.bitrateMarginUpper)),
                               margin(static_cast<uint32_t>(module.bitrateMarginLower)), encoding(module.encoding),
                               rateIdentifier(module.rateIdentifier)};
    // The empty strings hold rows 3, 5 and 7 blank; without them the texts after them would move
    // up beside the wrong captions.
    const QString moduleType[] = {identifier(module.identifier),
                                  QString::asprintf("0x%02x", static_cast<unsigned>(module.extIdentifier)),
                                  connector(module.connector),
                                  QString(),
                                  QString::asprintf("%u nm", static_cast<unsigned>(module.wavelength)),
                                  QString(),
                                  monitoringType(module.diagnosticType),
                                  QString(),
                                  compliance(module.sff8472Compliance)};
    const QString length[] = {lengthSingleMode(module.lengthSmf), lengthMultiMode(module.lengthOm2),
                              lengthMultiMode(module.lengthOm1), lengthCopper(module.lengthCopper),
                              lengthMultiMode(module.lengthOm3)};
    int row = 0;
    for (const QString& text : vendor) setSectionText(Vendor, row++, port, text);
    row = 0;
    for (const QString& text : bitRate) setSectionText(BitRate, row++, port, text);
    row = 0;
    for (const QString& text : moduleType) setSectionText(ModuleType, row++, port, text);
    row = 0;
    for (const QString& text : length) setSectionText(Length, row++, port, text);
}

// Fills the port's measures and flags tables, or blanks both when the module's diagnostic type is
// the one without diagnostics, so that no numbers of an earlier module stay.
void SFPDisplay::showDiagnostics(int port, const SfpModuleRecord& module) {
    constexpr int kNoDiagnostics = 4;
    if (module.diagnosticType == kNoDiagnostics) {
        clearDiagnostics(port);
        return;
    }
    QGridLayout* measures = port == 0 ? ui->measuresTableA : ui->measuresTableB;
    QGridLayout* flags = port == 0 ? ui->alarmTableA : ui->alarmTableB;
    // Without implemented flags the module's thresholds mean nothing.
    const bool flagsMissing = module.alarmWarningFlags == 1;
    for (int i = 0; i < kMeasureRows; ++i) {
        const Measure& measure = kMeasures[i];
        // Texts sit on the odd grid rows: measure 0 goes to row 1 and measure 4 to row 9. The
        // measured value is shown even when the flags are missing.
        setGridText(measures, 2 * i + 1, 5, measureText(measure, module.*measure.value));
        for (int column = 0; column < 4; ++column) {
            setGridText(measures, 2 * i + 1, column + 1,
                        flagsMissing ? QString() : measureText(measure, (module.*kThresholdColumns[column])[i]));
        }
    }
    const QString none = QStringLiteral("None ");
    // Bits 5 to 9 fill the first row, bits 0 to 4 the second and bits 10 to 12 the third. Only the
    // third stays empty when none of its bits is set.
    const QString texts[kFlagRows] = {
        flagWords(module.flags, 5, {"Temperature", "VCC", "TX Bias", "TX Power", "RX Power"}, none),
        flagWords(module.flags, 0, {"Temperature", "VCC", "TX Bias", "TX Power", "RX Power"}, none),
        flagWords(module.flags, 10, {"TX Disable", "TX Fault", "RX LOS"}, QString())};
    for (int row = 0; row < kFlagRows; ++row) {
        setGridText(flags, 2 * row + 1, 1, flagsMissing ? QString() : texts[row]);
    }
}

// Maps a section's row and port to a grid cell: row 3 of port B (1) is grid row 7, column 2. The
// section has to be a valid index into sectionLayouts.
void SFPDisplay::setSectionText(int section, int row, int port, const QString& text) {
    setGridText(sectionLayouts.at(section), 2 * row + 1, port + 1, text);
}

void SFPDisplay::clearAll() {
    clearPort(0);
    clearPort(1);
}

// Blanks the port's column in every section and its diagnostics tables; the buttons are left as
// they are.
void SFPDisplay::clearPort(int port) {
    for (int section = 0; section < static_cast<int>(kSectionRows.size()); ++section) {
        for (int row = 0; row < kSectionRows[section]; ++row) {
            setSectionText(section, row, port, QString());
        }
    }
    clearDiagnostics(port);
}

// Covers the same cells showDiagnostics writes: four threshold columns and the value column for
// each measure, then one text per flag row.
void SFPDisplay::clearDiagnostics(int port) {
    QGridLayout* measures = port == 0 ? ui->measuresTableA : ui->measuresTableB;
    QGridLayout* flags = port == 0 ? ui->alarmTableA : ui->alarmTableB;
    for (int row = 0; row < kMeasureRows; ++row) {
        for (int column = 1; column <= 5; ++column) {
            setGridText(measures, 2 * row + 1, column, QString());
        }
    }
    for (int row = 0; row < kFlagRows; ++row) {
        setGridText(flags, 2 * row + 1, 1, QString());
    }
}

void SFPDisplay::slot_ShowTransceiverA() { openTransceiverWindow(0); }

void SFPDisplay::slot_ShowTransceiverB() { openTransceiverWindow(1); }

void SFPDisplay::slot_ShowOptionsA() { openOptionsWindow(0); }

void SFPDisplay::slot_ShowOptionsB() { openOptionsWindow(1); }

void SFPDisplay::openOptionsWindow(int port) { openDetailWindow<SFPOptions>(this, sfpInfo.modules[port]); }

void SFPDisplay::openTransceiverWindow(int port) { openDetailWindow<SFPTransceiver>(this, sfpInfo.modules[port]); }
