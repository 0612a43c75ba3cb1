/*
 * Keeps the pattern as bytes plus a bit mask, where a set bit marks a byte as given and a clear
 * one as a wildcard, and draws both line edits from that state. Key events reach eventFilter()
 * first: presses that would edit are held back, and the release asks the pattern_keys functions
 * what changes. Text that arrives otherwise, such as a paste, comes through the textEdited slots.
 * User edits end with signal_filterChanged(); setFilter() redraws without it.
 */
#include "widgets/filtercontrol.h"

#include "ui_filtercontrol.h"
#include "widgets/pattern_keys.h"

#include <QKeyEvent>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

const QChar kOpenByte('*');

// With a selection the edit applies at its first character, whichever end the cursor is on.
int cursorOf(const QLineEdit& box) {
    return box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();
}

}  // namespace

FilterControl::FilterControl(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui_FilterControl>()), patternBytes(kPatternLength, 0) {
    ui->setupUi(this);
    ui->HexBox->installEventFilter(this);
    ui->ClearBox->installEventFilter(this);
    // Both boxes hold the whole pattern from the start, so no key ever
    // lands beyond their text.
    redraw();
    // textEdited fires for the user's edits only, not for setText(), so a redraw inside these
    // slots cannot call them again.
    connect(ui->HexBox, &QLineEdit::textEdited, this, &FilterControl::hexBoxEdited);
    connect(ui->ClearBox, &QLineEdit::textEdited, this, &FilterControl::textBoxEdited);
}

FilterControl::~FilterControl() = default;

bool FilterControl::setFilter(const NerivoAPIDpiFilter& filter, int length) {
    std::fill(patternBytes.begin(), patternBytes.end(), 0);
    // The clamp keeps the copy inside the 16 bytes; a negative length copies nothing and leaves
    // the pattern all zero.
    std::memcpy(patternBytes.data(), filter.pattern, std::clamp(length, 0, patternLength));
    // One bit per pattern byte, bit 0 for the first; bits above the sixteenth are dropped.
    byteMask = filter.mask & 0xFFFFu;
    redraw();
    return true;
}

void FilterControl::readFilter(NerivoAPIDpiFilter& filter) const {
    std::memcpy(filter.pattern, patternBytes.data(), patternLength);
    filter.mask = byteMask;
}

QString FilterControl::hexText() const {
    QStringList pairs;
    for (int i = 0; i < patternLength; ++i) {
        pairs << (((byteMask >> i) & 1u) ? QStringLiteral("%1").arg(patternBytes[i], 2, 16, QLatin1Char('0'))
                                         : QStringLiteral("**"));
    }
    return pairs.join(QLatin1Char(' '));
}

QString FilterControl::asciiText() const {
    QString text;
    for (int i = 0; i < patternLength; ++i) {
        const QChar byte(patternBytes[i]);
        // A wildcard shows as '*' and a given but unprintable byte as '.', so this text alone
        // cannot restore the pattern.
        text += !((byteMask >> i) & 1u) ? kOpenByte : byte.isPrint() ? byte : QChar('.');
    }
    return text;
}

// Reads each pair at its fixed place, 3 * i, and leaves the mask alone. A pair that is no number,
// such as "**" or a half-typed "4*", reads as 0.
void FilterControl::parseHexText() {
    const QString text = ui->HexBox->text();
    for (int i = 0; i < patternLength && 3 * i < text.size(); ++i) {
        bool number = false;
        uint value = text.mid(3 * i, 2).toUInt(&number, 16);
        patternBytes[i] = number ? static_cast<uint8_t>(value) : 0;
    }
}

void FilterControl::setByteGiven(int index, bool given) {
    byteMask = given ? (byteMask | (1u << index)) : (byteMask & ~(1u << index));
}

void FilterControl::redraw() {
    ui->HexBox->setText(hexText());
    ui->ClearBox->setText(asciiText());
}

bool FilterControl::eventFilter(QObject* obj, QEvent* event) {
    if (obj != ui->HexBox && obj != ui->ClearBox) {
        return QWidget::eventFilter(obj, event);
    }
    switch (event->type()) {
    // The line edit does not see this event, in which it would otherwise claim its editing keys
    // ahead of shortcuts.
    case QEvent::ShortcutOverride:
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        return swallowsPatternKeyPress(key->key(), key->text());
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        return obj == ui->HexBox ? hexKeyReleased(*key) : textKeyReleased(*key);
    }
    default:
        return false;
    }
}

bool FilterControl::hexKeyReleased(const QKeyEvent& key) {
    const PatternKeyEdit edit =
        hexBoxKey(ui->HexBox->text(), cursorOf(*ui->HexBox), key.key(), key.text(), patternLength);
    if (edit.edited) {
        setByteGiven(edit.byteIndex, edit.given);
        // Only the text box is redrawn from the pattern. After the first digit over "**" this box
        // holds "4*", which reads as a given 0; a full redraw would show "00" and lose the digit.
        ui->HexBox->setText(edit.text);
        ui->HexBox->setCursorPosition(edit.cursor);
        parseHexText();
        ui->ClearBox->setText(asciiText());
        emit signal_filterChanged();
    }
    return edit.consumed;
}

bool FilterControl::textKeyReleased(const QKeyEvent& key) {
    const PatternKeyEdit edit =
        textBoxKey(ui->ClearBox->text(), cursorOf(*ui->ClearBox), key.key(), key.text(), patternLength);
    if (edit.edited) {
        patternBytes[edit.byteIndex] = edit.value;
        setByteGiven(edit.byteIndex, edit.given);
        redraw();
        ui->ClearBox->setCursorPosition(edit.cursor);
        emit signal_filterChanged();
    }
    return edit.consumed;
}

void FilterControl::hexBoxEdited(const QString& text) {
    // Saved because setText() in the redraw moves the cursor to the end.
    const int cursor = ui->HexBox->cursorPosition();
    for (int i = 0; i < patternLength; ++i) {
        bool number = false;
        const QString pair = text.mid(3 * i, 2);
        uint value = pair.toUInt(&number, 16);
        // A single digit left by a cut is not a whole byte, so it becomes a wildcard.
        number = number && pair.size() == 2;
        patternBytes[i] = number ? static_cast<uint8_t>(value) : 0;
        setByteGiven(i, number);
    }
    redraw();
    ui->HexBox->setCursorPosition(cursor);
    emit signal_filterChanged();
}

void FilterControl::textBoxEdited(const QString& text) {
    const int cursor = ui->ClearBox->cursorPosition();
    // Taken before the loop changes any byte, so each character is compared with what the box
    // showed before the edit.
    const QString shown = asciiText();
    for (int i = 0; i < patternLength; ++i) {
        if (i < text.size() && text[i] == shown[i]) {
            continue;  // what was there stays, unprintable bytes included
        }
        const bool given = i < text.size() && text[i] != kOpenByte && text[i].unicode() <= 0xFF;
        patternBytes[i] = given ? static_cast<uint8_t>(text[i].unicode()) : static_cast<uint8_t>('*');
        setByteGiven(i, given);
    }
    redraw();
    ui->ClearBox->setCursorPosition(cursor);
    emit signal_filterChanged();
}
