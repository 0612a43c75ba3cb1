/*
 * Works out what one key does to a box that always shows the whole pattern, so keys overwrite in
 * place and never change the text's length. Each function starts from unchanged() and fills in the
 * edit only when a byte is affected; the caller applies the result. In the hex box pair n starts
 * at character 3 * n, with a space after it except for the last.
 */
#include "widgets/pattern_keys.h"

#include <Qt>

#include <algorithm>

namespace {

const QString kOpenPair = QStringLiteral("**");
const QChar kOpenByte('*');

bool startsPrintable(const QString& keyText) {
    return !keyText.isEmpty() && keyText[0].isPrint();
}

bool startsHexDigit(const QString& keyText) {
    if (keyText.isEmpty()) {
        return false;
    }
    // toLatin1() gives 0 for characters outside Latin-1, which is no digit.
    const char c = keyText[0].toLatin1();
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

PatternKeyEdit unchanged(const QString& text, int cursor, bool consumed) {
    PatternKeyEdit edit;
    edit.consumed = consumed;
    edit.text = text;
    edit.cursor = cursor;
    return edit;
}

PatternKeyEdit openPair(const QString& text, int pair, int cursor) {
    PatternKeyEdit edit = unchanged(text, cursor, true);
    edit.edited = true;
    edit.text.replace(3 * pair, 2, kOpenPair);
    edit.byteIndex = pair;
    edit.given = false;
    return edit;
}

}  // namespace

bool swallowsPatternKeyPress(int key, const QString& keyText) {
    return key == Qt::Key_Backspace || key == Qt::Key_Delete || startsPrintable(keyText);
}

PatternKeyEdit hexBoxKey(const QString& text, int cursor, int key, const QString& keyText, int patternLength) {
    // For 16 bytes this is 47: sixteen pairs and fifteen spaces.
    const int end = 3 * patternLength - 1;
    if (cursor >= end || text.size() < end) {
        return unchanged(text, cursor, true);
    }
    if (key == Qt::Key_Delete) {
        // On the space after a pair, Delete opens the next pair. From cursor 4 it opens pair 1 and
        // moves to 6; in the last pair the cursor stops at the end.
        const int pair = cursor % 3 == 2 ? cursor / 3 + 1 : cursor / 3;
        return openPair(text, pair, std::min(3 * (cursor / 3 + 1), end));
    }
    if (key == Qt::Key_Backspace) {
        if (cursor == 0) {
            return unchanged(text, cursor, true);
        }
        // Takes the pair that holds the character before the cursor: 3, just after a space, gives
        // pair 0, while 4 and 5 give pair 1.
        const int pair = (cursor - 1) / 3;
        return openPair(text, pair, 3 * pair);
    }
    if (startsHexDigit(keyText)) {
        // A digit typed on a space goes to the next pair's first place. After a second digit the
        // cursor skips the space: from 1 it moves to 3.
        const int place = cursor % 3 == 2 ? cursor + 1 : cursor;
        PatternKeyEdit edit = unchanged(text, place % 3 == 1 ? place + 2 : place + 1, true);
        edit.edited = true;
        edit.text[place] = keyText[0];
        edit.byteIndex = place / 3;
        edit.given = true;
        return edit;
    }
    // Other printable keys are consumed without an edit; keys such as the arrows stay with the
    // line edit.
    return unchanged(text, cursor, startsPrintable(keyText));
}

PatternKeyEdit textBoxKey(const QString& text, int cursor, int key, const QString& keyText, int patternLength) {
    if (cursor >= patternLength || cursor > text.size()) {
        return unchanged(text, cursor, true);
    }
    PatternKeyEdit edit = unchanged(text, cursor, true);
    if (key == Qt::Key_Delete) {
        edit.byteIndex = cursor;
        edit.cursor = cursor + 1;
    } else if (key == Qt::Key_Backspace) {
        if (cursor == 0) {
            return edit;
        }
        edit.byteIndex = cursor - 1;
        edit.cursor = cursor - 1;
    } else if (startsPrintable(keyText)) {
        if (keyText[0].unicode() > 0xFF) {
            return edit;  // no Latin-1 byte for it
        }
        edit.byteIndex = cursor;
        edit.cursor = cursor + 1;
        edit.given = true;
        edit.value = static_cast<uint8_t>(keyText[0].unicode());
    } else {
        edit.consumed = false;
        return edit;
    }
    // An opened byte holds the code of '*', but its cleared mask bit is what makes it a wildcard.
    if (!edit.given) {
        edit.value = static_cast<uint8_t>(kOpenByte.unicode());
    }
    edit.edited = true;
    // The cursor may stand right at the end of a shorter text, where there is no character to
    // replace; the byte index and value still describe the edit.
    if (edit.byteIndex < edit.text.size()) {
        edit.text[edit.byteIndex] = edit.given ? keyText[0] : kOpenByte;
    }
    return edit;
}
