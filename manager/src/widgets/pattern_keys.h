#pragma once

// What one key does to the pattern editor's boxes, as pure functions of the
// box's text, the cursor and the key: the hex box shows the pattern as
// pairs ("47 45 ** ..."), the text box as characters ("GE*..."). The editor
// applies the answer to its pattern and redraws; these decide nothing else.

#include <QString>

#include <cstdint>

struct PatternKeyEdit {
    bool consumed = false;  // the key goes no further
    bool edited = false;    // the pattern changed: redraw and announce
    QString text;           // the box's text after the key
    int cursor = 0;
    int byteIndex = -1;     // the byte whose mask bit changes
    bool given = false;     // its new mask bit
    uint8_t value = 0;      // text box only: the byte's new value
};

// A press the boxes must not see: the edit happens on the release.
bool swallowsPatternKeyPress(int key, const QString& keyText);

// The hex box holds 3 x patternLength - 1 characters; a shorter text (or a
// cursor past it) is beyond the pattern and edits nothing.
PatternKeyEdit hexBoxKey(const QString& text, int cursor, int key, const QString& keyText, int patternLength);

PatternKeyEdit textBoxKey(const QString& text, int cursor, int key, const QString& keyText, int patternLength);
