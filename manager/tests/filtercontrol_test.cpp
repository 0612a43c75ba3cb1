// The pattern editor: the two boxes drawn from a filter, key by key edits in
// either box with their cursor, mask and announcement, and text that comes
// by paste or cut.

#include "widgets/filtercontrol.h"
#include "widgets/pattern_keys.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests the pattern editor, whose hex box and text box show the same 16 bytes, each either given
// or open. A key or a paste in one box changes the shared pattern, the other box is redrawn from
// it, and a signal announces the change. The tests read the result back as a filter, where a mask
// bit marks each given byte. In the key tables each step works on what the step before left.
const QString kOpen = QStringLiteral("**");

// Fills up with open pairs to 16, so a test names only the leading ones. The result has 47
// characters: 16 pairs and 15 spaces.
QString pairs(std::initializer_list<const char*> given) {
    QStringList list;
    for (const char* pair : given) {
        list << pair;
    }
    while (list.size() < 16) {
        list << kOpen;
    }
    return list.join(' ');
}

// One key press and the state after it. The announcements are those of this step alone, since the
// count is cleared before each key.
struct KeyStep {
    const char* name;
    int cursor;
    Qt::Key key;
    QString expectedText;
    int expectedCursor;
    uint32_t expectedMask;
    int announcements;
};

class FilterControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        NerivoAPIDpiFilter filter{};
        const uint8_t bytes[] = {0x47, 0x45, 0x00, 0x01, 0x7f};
        std::copy(std::begin(bytes), std::end(bytes), filter.pattern);
        filter.pattern[20] = 0x99;  // beyond the pattern
        // The low five bits mark the five bytes above. The high bits lie past the 16 positions of
        // the pattern and must not come back, so the mask reads 0x1F.
        filter.mask = 0xFFFF001Fu;
        control.setFilter(filter, 16);
        // Found by object name, so renaming a box in the widget leaves these pointers null.
        hex = control.findChild<QLineEdit*>("HexBox");
        text = control.findChild<QLineEdit*>("ClearBox");
    }

    // Read into a fresh filter, so the mask comes from the control alone.
    uint32_t mask() const {
        NerivoAPIDpiFilter filter{};
        control.readFilter(filter);
        return filter.mask;
    }

    // Holds after a redraw. It does not fit the hex box right after typing, which may still show a
    // half-typed pair.
    void expectBoxesFollowThePattern() {
        EXPECT_EQ(hex->text(), control.hexText());
        EXPECT_EQ(text->text(), control.asciiText());
        EXPECT_EQ(hex->text().size(), 47);
        EXPECT_EQ(text->text().size(), 16);
    }

    // Each step: the cursor placed, one key clicked in `box`; the text box
    // always shows the pattern (the hex box keeps what was typed).
    template <size_t N>
    void runSteps(QLineEdit* box, const KeyStep (&steps)[N]) {
        QSignalSpy changed(&control, &FilterControl::signal_filterChanged);
        for (const KeyStep& step : steps) {
            SCOPED_TRACE(step.name);
            changed.clear();
            box->setCursorPosition(step.cursor);
            QTest::keyClick(box, step.key);
            EXPECT_EQ(box->text(), step.expectedText);
            EXPECT_EQ(box->cursorPosition(), step.expectedCursor);
            EXPECT_EQ(mask(), step.expectedMask);
            EXPECT_EQ(changed.count(), step.announcements);
            EXPECT_EQ(text->text(), control.asciiText());
            EXPECT_EQ(hex->text().size(), 47);
        }
    }

    FilterControl control;
    QLineEdit* hex = nullptr;
    QLineEdit* text = nullptr;
};

TEST_F(FilterControlTest, ShowsGivenBytesAsPairsAndCharacters) {
    EXPECT_EQ(hex->text(), pairs({"47", "45", "00", "01", "7f"}));
    EXPECT_EQ(text->text(), "GE...***********");
    EXPECT_EQ(mask(), 0x1Fu);
    NerivoAPIDpiFilter filter{};
    // Bits 0 and 1, so two bytes are given. The three others from SetUp must be open again, as a
    // new filter replaces the old one.
    filter.mask = 3;
    filter.pattern[0] = 0x47;
    filter.pattern[1] = 0x45;
    control.setFilter(filter, 16);
    EXPECT_EQ(hex->text(), pairs({"47", "45"}));
    EXPECT_EQ(text->text(), "GE**************");

    FilterControl fresh;
    EXPECT_EQ(fresh.findChild<QLineEdit*>("HexBox")->text(), pairs({}));
    EXPECT_EQ(fresh.findChild<QLineEdit*>("ClearBox")->text(), QString(16, '*'));
}


TEST_F(FilterControlTest, HexBoxKeys) {
    // Pair n starts at column 3n. Column 14 is the space after pair 4, so the 3 typed there lands
    // in pair 5 at column 15, the cursor goes to 16, and bit 5 turns 0x0F into 0x2F. Backspace at
    // column 3 opens pair 0 and gives 0x2E. Delete on the last pair is announced although that
    // pair was open already.
    const KeyStep steps[] = {
        {"digit on a first digit", 0, Qt::Key_A, pairs({"a7", "45", "00", "01", "7f"}), 1, 0x1F, 1},
        {"digit on a second digit", 1, Qt::Key_F, pairs({"af", "45", "00", "01", "7f"}), 3, 0x1F, 1},
        {"delete on a space opens the next pair", 11, Qt::Key_Delete, pairs({"af", "45", "00", "01"}), 12, 0x0F, 1},
        {"digit on a space goes to the next pair", 14, Qt::Key_3, pairs({"af", "45", "00", "01", "**", "3*"}), 16,
         0x2F, 1},
        {"backspace at a pair's start opens the pair before", 3, Qt::Key_Backspace,
         pairs({"**", "45", "00", "01", "**", "3*"}), 0, 0x2E, 1},
        {"backspace at the start", 0, Qt::Key_Backspace, pairs({"**", "45", "00", "01", "**", "3*"}), 0, 0x2E, 0},
        {"not a hex digit", 4, Qt::Key_G, pairs({"**", "45", "00", "01", "**", "3*"}), 4, 0x2E, 0},
        {"beyond the pattern", 47, Qt::Key_1, pairs({"**", "45", "00", "01", "**", "3*"}), 47, 0x2E, 0},
        {"delete on the last pair", 45, Qt::Key_Delete, pairs({"**", "45", "00", "01", "**", "3*"}), 47, 0x2E, 1},
    };
    runSteps(hex, steps);
    // A half-typed pair is a given byte of value 0 until its second digit.
    NerivoAPIDpiFilter filter{};
    control.readFilter(filter);
    EXPECT_EQ(filter.pattern[5], 0);
    EXPECT_EQ(filter.pattern[1], 0x45);
}

TEST_F(FilterControlTest, TextBoxKeys) {
    // Here a column is a byte. Delete at 1 clears bit 1, 0x1F to 0x1D, and moves on to 2.
    // Backspace at 5 opens byte 4 and gives 0x0D. The left arrow only moves the cursor and
    // announces nothing.
    const KeyStep steps[] = {
        {"a character", 0, Qt::Key_Z, "zE...***********", 1, 0x1F, 1},
        {"delete", 1, Qt::Key_Delete, "z*...***********", 2, 0x1D, 1},
        {"backspace", 5, Qt::Key_Backspace, "z*..************", 4, 0x0D, 1},
        {"backspace at the start", 0, Qt::Key_Backspace, "z*..************", 0, 0x0D, 0},
        {"no printable character", 3, Qt::Key_Left, "z*..************", 2, 0x0D, 0},
        {"beyond the pattern", 16, Qt::Key_X, "z*..************", 16, 0x0D, 0},
    };
    runSteps(text, steps);
    expectBoxesFollowThePattern();
    // The unprintable byte kept its value behind its ".".
    NerivoAPIDpiFilter filter{};
    control.readFilter(filter);
    EXPECT_EQ(filter.pattern[0], 'z');
    EXPECT_EQ(filter.pattern[3], 0x01);
}

TEST_F(FilterControlTest, PastedOrCutTextIsReadAndBothBoxesRedrawn) {
    QSignalSpy changed(&control, &FilterControl::signal_filterChanged);
    const QString pastes[] = {"zz 12 garbage", QString(100, 'f'), "1", ":: \t", "41 42 43"};
    for (const QString& paste : pastes) {
        for (QLineEdit* box : {hex, text}) {
            // In the hex box 2 is a space, 15 the start of a pair and 46 the last digit. The text
            // box has only 16 characters.
            for (int cursor : {0, 2, 15, 46}) {
                changed.clear();
                QApplication::clipboard()->setText(paste);
                box->setCursorPosition(cursor);
                box->paste();
                expectBoxesFollowThePattern();
                // Cutting everything empties the line edit itself, yet both boxes must be back at
                // full length.
                box->selectAll();
                box->cut();
                expectBoxesFollowThePattern();
                // The keys still work on the redrawn boxes; the hex box
                // keeps what was typed until the next redraw.
                box->setCursorPosition(cursor);
                QTest::keyClick(box, Qt::Key_1);
                EXPECT_EQ(text->text(), control.asciiText());
                EXPECT_EQ(hex->text().size(), 47);
                EXPECT_GE(changed.count(), 1);
            }
        }
    }
    text->selectAll();
    text->cut();
    // With all characters cut no byte is given, so the paste below starts from an open pattern.
    EXPECT_EQ(mask(), 0u);
    QApplication::clipboard()->setText("AB");
    text->setCursorPosition(0);
    text->paste();
    EXPECT_EQ(text->text(), "AB**************");
    EXPECT_EQ(hex->text(), pairs({"41", "42"}));
}

TEST(PatternKeys, AShortHexTextEditsNothing) {
    // The text has 5 characters where 16 pairs need 47. The key is still consumed, so the line
    // edit does not insert it, and the text comes back unchanged.
    const PatternKeyEdit edit = hexBoxKey("47 45", 1, Qt::Key_A, "a", 16);
    EXPECT_TRUE(edit.consumed);
    EXPECT_FALSE(edit.edited);
    EXPECT_EQ(edit.text, "47 45");
}

}  // namespace
