// The counter editor: a record to the form and back for every field, the
// address fields' enabled states for every pair of box states, and the
// addresses and sizes that do not read keeping the dialog open.

#include "counter_records.h"
#include "ui_counterv2editor.h"
#include "widgets/counterv2editor.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using manager_testing::anyPacket;

namespace {

// Drives the counter editor dialog in both directions: a record is set into the form, boxes and
// text fields are changed as a user would, Ok or Cancel is clicked, and the record read back is
// compared with the expected one. The case tables hold small functions that change a record or a
// form, and the fixture carries them through the dialog. What is read back is the record last set
// or accepted, not what the form shows, so a refused or cancelled edit returns the record as it
// was. Addresses are stored last byte first: 10.*.*.1 has 1 in ip[0] and 10 in ip[3].
std::vector<uint8_t> bytesOf(const uint8_t (&field)[16]) { return std::vector<uint8_t>(field, field + 16); }

// Fills up to the 16 bytes of an address field with zeros, because an IPv4 address takes only the
// first four; the expected lists can then name just those four.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes) {
    bytes.resize(16, 0);
    return bytes;
}

// GoogleTest builds a new editor for each test, but the cases of one table share it. A case
// therefore starts from whatever the previous one left, until setConfig replaces the form's
// contents.
class CounterEditorTest : public ::testing::Test {
protected:
    // Shows the record, then clicks Ok as the user would.
    bool acceptAfter(const NerivoAPICounterV2& config, void (*edit)(Ui_CounterV2Editor&) = nullptr) {
        editor.setConfig(config);
        if (edit != nullptr) {
            edit(*ui);
        }
        // setText and setCheckState work on a hidden form too, so the edit can come before show.
        // Showing matters for the tests that ask afterwards whether the dialog has closed.
        editor.show();
        // -1 is neither Accepted (1) nor Rejected (0). Without it, an Accepted left by the
        // previous case would make a refused Ok look like a success.
        editor.setResult(-1);
        ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        return editor.result() == QDialog::Accepted;
    }
    NerivoAPICounterV2 edited() const {
        // Zeroed first, so that the whole-record memcmp comparisons start from known bytes.
        NerivoAPICounterV2 config{};
        editor.getConfig(config);
        return config;
    }

    CounterV2Editor editor;
    // Initialised from editor, so it must stay declared after it: members are built in the order
    // of declaration.
    Ui_CounterV2Editor* ui = editor.form();
};

// Runs before any setConfig, so the title is still the form's own and the address fields hold
// their full wildcard texts. Once a record is shown, both are replaced.
TEST_F(CounterEditorTest, FormAsBuilt) {
    EXPECT_EQ(editor.objectName(), "CounterV2Editor");
    EXPECT_EQ(editor.windowTitle(), "Dialog");
    EXPECT_EQ(editor.size(), QSize(419, 315));
    for (QCheckBox* box : {ui->ipv4CB, ui->ipv6CB, ui->bcastCB, ui->ucastCB, ui->mcastCB, ui->icmpCB, ui->udpCB,
                           ui->tcpCB, ui->crcCB}) {
        EXPECT_TRUE(box->isTristate()) << box->objectName().toStdString();
    }
    // A port box has just two states, unlike the conditions above, so a port value has no "does
    // not matter" box to land on.
    EXPECT_FALSE(ui->port1CB->isTristate());
    EXPECT_EQ(ui->ipv4TB->text(), "*.*.*.*");
    EXPECT_EQ(ui->ipv6TB->text(), "****:****:****:****:****:****:****:****");
    EXPECT_EQ(ui->sizeCBox->count(), 4);
    EXPECT_EQ(ui->sizeCBox->itemText(0), "Don't care");
    EXPECT_EQ(ui->sizeCBox->itemText(3), "Equal");
    EXPECT_EQ(ui->modeCBox->itemText(1), "Bytes");
    EXPECT_EQ(ui->crcCB->text(), "CRC ok");
    EXPECT_EQ(ui->buttonBox->orientation(), Qt::Vertical);
    EXPECT_EQ(ui->verticalLayout->spacing(), 0);
    // Whole numbers up to 65535 only.
    QString text = "65536";
    // validate takes the text and the cursor position by reference, so both have to be variables
    // and not literals.
    int position = 0;
    // Only Acceptable is ruled out here. Qt also has Intermediate, for text that more typing could
    // still mend, and either of the other two answers will do for 65536.
    EXPECT_NE(ui->sizeTB->validator()->validate(text, position), QValidator::Acceptable);
    text = "-1";
    EXPECT_EQ(ui->sizeTB->validator()->validate(text, position), QValidator::Invalid);
    text = "65535";
    EXPECT_EQ(ui->sizeTB->validator()->validate(text, position), QValidator::Acceptable);
    text = "1:2";
    EXPECT_EQ(ui->ipv4TB->validator()->validate(text, position), QValidator::Invalid);
    text = "10.0.";
    EXPECT_NE(ui->ipv6TB->validator()->validate(text, position), QValidator::Acceptable);
}

// Sends a record through the form untouched and checks what survives. The second function of a
// case is applied on top of the first one's result, so it lists only what the trip loses, and an
// empty one means that the record comes back unchanged.
TEST_F(CounterEditorTest, RecordToFormToRecord) {
    struct Case {
        const char* what;
        void (*record)(NerivoAPICounterV2&);
        void (*expected)(NerivoAPICounterV2&);
        const char* ipv4Text;
        const char* ipv6Text;
        const char* sizeText;
        bool sizeEnabled;
    };
    const Case cases[] = {
        {"any packet", [](NerivoAPICounterV2&) {}, [](NerivoAPICounterV2&) {}, "", "", "0", false},
        {"IPv4 with wildcards",
         [](NerivoAPICounterV2& c) {
             c.isIPv4 = 1;
             c.isIPv6 = 0;
             // A zero mask byte is shown as a star, and the last byte comes first: ip {1, 0, 0,
             // 10} with mask {255, 0, 0, 255} reads 10.*.*.1.
             const uint8_t ip[] = {1, 0, 0, 10}, mask[] = {255, 0, 0, 255};
             std::memcpy(c.ip, ip, 4);
             std::memcpy(c.ipMask, mask, 4);
         },
         [](NerivoAPICounterV2&) {}, "10.*.*.1", "", "0", false},
        {"IPv6 byte order",
         [](NerivoAPICounterV2& c) {
             c.isIPv6 = 1;
             c.ip[15] = 0xFE;
             c.ip[14] = 0x80;
             c.ip[0] = 0x01;
             std::memset(c.ipMask, 0xFF, 16);
             // Byte 1 is the upper half of the last group, so clearing its mask turns 0001 into
             // **01. Bytes 15 and 14 make the leading fe80.
             c.ipMask[1] = 0;
         },
         [](NerivoAPICounterV2&) {}, "", "fe80:0000:0000:0000:0000:0000:0000:**01", "0", false},
        {"both families: no address",
         [](NerivoAPICounterV2& c) {
             c.isIPv4 = 1;
             c.isIPv6 = 1;
             // An address belongs to one family, so with both checked neither field shows it and
             // Ok clears the address and its mask.
             c.ip[0] = 9;
             c.ipMask[0] = 0xFF;
         },
         [](NerivoAPICounterV2& c) {
             c.ip[0] = 0;
             c.ipMask[0] = 0;
         },
         "", "", "0", false},
        {"partially checked family: address not kept",
         [](NerivoAPICounterV2& c) {
             c.isIPv4 = -1;
             c.ip[0] = 9;
             c.ipMask[0] = 0xFF;
         },
         [](NerivoAPICounterV2& c) {
             c.ip[0] = 0;
             c.ipMask[0] = 0;
         },
         "", "", "0", false},
        {"every condition",
         [](NerivoAPICounterV2& c) {
             // Mixes 0, 1 and -1 over the conditions, so that two boxes swapped between form and
             // record would show up in the comparison.
             c.isIPv4 = 0;
             c.isIPv6 = 0;
             c.isbcast = 1;
             c.isucast = 0;
             c.ismcast = -1;
             c.isicmp = 0;
             c.isudp = 1;
             c.istcp = 0;
             c.iscrcValid = 1;
             c.port1 = 1;
             c.mode = 1;
         },
         [](NerivoAPICounterV2&) {}, "", "", "0", false},
        {"greater than", [](NerivoAPICounterV2& c) { c.sizeMode = 0, c.size = 64; }, [](NerivoAPICounterV2&) {}, "",
         "", "64", true},
        {"less than", [](NerivoAPICounterV2& c) { c.sizeMode = 1, c.size = 0; }, [](NerivoAPICounterV2&) {}, "", "",
         "0", true},
        {"equal", [](NerivoAPICounterV2& c) { c.sizeMode = 2, c.size = 1500; }, [](NerivoAPICounterV2&) {}, "", "",
         "1500", true},
        {"any size drops the size", [](NerivoAPICounterV2& c) { c.size = 1500; },
         [](NerivoAPICounterV2& c) { c.size = 0; }, "", "", "0", false},
        {"dropped and number kept", [](NerivoAPICounterV2& c) { c.isDropped = 1, c.index = 15, c.port2 = 1; },
         [](NerivoAPICounterV2&) {}, "", "", "0", false},
        {"mode 2 shows bytes and comes back 1", [](NerivoAPICounterV2& c) { c.mode = 2; },
         [](NerivoAPICounterV2& c) { c.mode = 1; }, "", "", "0", false},
        {"port 5 is not checked", [](NerivoAPICounterV2& c) { c.port1 = 5; },
         [](NerivoAPICounterV2& c) { c.port1 = 0; }, "", "", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NerivoAPICounterV2 record = anyPacket(4);
        c.record(record);
        // Copied after the case has changed the record, so that the expectation starts from the
        // same changes.
        NerivoAPICounterV2 expected = record;
        c.expected(expected);
        // Ok has to be accepted before reading back, since getConfig would otherwise return the
        // record just set and the comparison would say nothing about the form.
        ASSERT_TRUE(acceptAfter(record));
        EXPECT_EQ(editor.windowTitle(), QString("Edit Counter %1").arg(record.index));
        EXPECT_EQ(ui->ipv4TB->text(), c.ipv4Text);
        EXPECT_EQ(ui->ipv6TB->text(), c.ipv6Text);
        EXPECT_EQ(ui->sizeTB->text(), c.sizeText);
        EXPECT_EQ(ui->sizeTB->isEnabled(), c.sizeEnabled);
        EXPECT_EQ(ui->modeCBox->currentText(), record.mode != 0 ? "Bytes" : "Packets");
        const NerivoAPICounterV2 back = edited();
        // Compares the whole record, so fields without a box of their own, such as index and
        // isDropped, must come through as well.
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
        // Opened again on what came back, the form shows the same.
        ASSERT_TRUE(acceptAfter(back));
        EXPECT_EQ(ui->ipv4TB->text(), c.ipv4Text);
        EXPECT_EQ(ui->ipv6TB->text(), c.ipv6Text);
        // The second trip must lose nothing more: a mode of 2 comes back as 1, and that 1 must
        // come back as 1 again.
        const NerivoAPICounterV2 again = edited();
        EXPECT_EQ(std::memcmp(&again, &expected, sizeof again), 0);
    }
}

// The opposite direction: every case opens on the same plain record, changes the form, and names
// only the fields that the change should set. Since acceptAfter calls setConfig first, the edits
// of one case do not reach the next.
TEST_F(CounterEditorTest, FormToRecord) {
    struct Case {
        const char* what;
        void (*edit)(Ui_CounterV2Editor&);
        void (*expected)(NerivoAPICounterV2&);
    };
    const Case cases[] = {
        {"IPv4 10.*.*.1",
         [](Ui_CounterV2Editor& ui) {
             ui.ipv4CB->setCheckState(Qt::Checked);
             ui.ipv4TB->setText("10.*.*.1");
         },
         [](NerivoAPICounterV2& c) {
             c.isIPv4 = 1;
             c.ip[0] = 1;
             c.ip[3] = 10;
             c.ipMask[0] = 255;
             c.ipMask[3] = 255;
         }},
        {"empty IPv4 text is any IPv4 packet",
         [](Ui_CounterV2Editor& ui) {
             ui.ipv4CB->setCheckState(Qt::Checked);
             // With the box checked, an empty text is accepted and leaves address and mask at
             // zero, which matches any address of the family.
             ui.ipv4TB->clear();
         },
         [](NerivoAPICounterV2& c) { c.isIPv4 = 1; }},
        {"IPv6 with a gap",
         [](Ui_CounterV2Editor& ui) {
             ui.ipv6CB->setCheckState(Qt::Checked);
             // The gap stands for zero groups that must match exactly, not for wildcards, so the
             // mask is 0xFF in all 16 bytes while only bytes 15, 14 and 0 of the address are set.
             ui.ipv6TB->setText("fe80::1");
         },
         [](NerivoAPICounterV2& c) {
             c.isIPv6 = 1;
             c.ip[15] = 0xFE;
             c.ip[14] = 0x80;
             c.ip[0] = 0x01;
             std::memset(c.ipMask, 0xFF, 16);
         }},
        {"both checked: no address read",
         [](Ui_CounterV2Editor& ui) {
             ui.ipv4CB->setCheckState(Qt::Checked);
             ui.ipv4TB->setText("10.0.0.1");
             ui.ipv6CB->setCheckState(Qt::Checked);
             // This text would be refused if IPv6 alone were checked. Ok going through shows that
             // it was not read.
             ui.ipv6TB->setText("half:");
         },
         [](NerivoAPICounterV2& c) {
             c.isIPv4 = 1;
             c.isIPv6 = 1;
         }},
        {"partially checked: text not read",
         [](Ui_CounterV2Editor& ui) {
             // "10.0." is incomplete, yet Ok must accept it, because a partially checked box means
             // that its address is ignored.
             ui.ipv4TB->setText("10.0.");
             ui.ipv4CB->setCheckState(Qt::PartiallyChecked);
         },
         [](NerivoAPICounterV2&) {}},
        {"equal 1500",
         [](Ui_CounterV2Editor& ui) {
             // The list has "Don't care" in front, so its index is one above the record's value:
             // index 3 gives sizeMode 2 and index 0 gives -1.
             ui.sizeCBox->setCurrentIndex(3);
             ui.sizeTB->setText("1500");
         },
         [](NerivoAPICounterV2& c) {
             c.sizeMode = 2;
             c.size = 1500;
         }},
        {"don't care ignores the text",
         [](Ui_CounterV2Editor& ui) {
             // Picks a comparison first, so that a number gets typed, then goes back to "Don't
             // care"; the 12 must not end up in the record.
             ui.sizeCBox->setCurrentIndex(1);
             ui.sizeTB->setText("12");
             ui.sizeCBox->setCurrentIndex(0);
         },
         [](NerivoAPICounterV2&) {}},
        {"boxes and ports",
         [](Ui_CounterV2Editor& ui) {
             // The record's numbers are not Qt's: Checked is 2 in Qt but 1 in the record, and
             // PartiallyChecked is 1 in Qt but -1 in the record. A plain cast would turn "does not
             // matter" into "yes".
             ui.bcastCB->setCheckState(Qt::Unchecked);
             ui.tcpCB->setCheckState(Qt::Checked);
             ui.crcCB->setCheckState(Qt::Unchecked);
             ui.port2CB->setChecked(true);
             ui.modeCBox->setCurrentIndex(1);
         },
         [](NerivoAPICounterV2& c) {
             c.isbcast = 0;
             c.istcp = 1;
             c.iscrcValid = 0;
             c.port2 = 1;
             c.mode = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NerivoAPICounterV2 expected = anyPacket(2);
        c.expected(expected);
        ASSERT_TRUE(acceptAfter(anyPacket(2), c.edit));
        const NerivoAPICounterV2 back = edited();
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
    }
    // Reopened, "Don't care" shows a disabled "0".
    editor.setConfig(edited());
    EXPECT_EQ(ui->sizeTB->text(), "0");
    EXPECT_FALSE(ui->sizeTB->isEnabled());
}

// Walks 3 x 3 starting pairs, 3 x 3 target pairs and both orders of moving, 162 runs in all,
// because a field's state depends on both boxes and has to follow whichever one changes.
TEST_F(CounterEditorTest, AnAddressFieldIsUsableOnlyWhenItsBoxAloneIsChecked) {
    const Qt::CheckState states[] = {Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked};
    editor.setConfig(anyPacket(1));
    // Every pair reached from every pair, whichever box moves first.
    for (Qt::CheckState from4 : states) {
        for (Qt::CheckState from6 : states) {
            for (Qt::CheckState to4 : states) {
                for (Qt::CheckState to6 : states) {
                    for (bool ipv4First : {true, false}) {
                        SCOPED_TRACE(testing::Message() << from4 << from6 << " -> " << to4 << to6 << ipv4First);
                        ui->ipv4CB->setCheckState(from4);
                        ui->ipv6CB->setCheckState(from6);
                        if (ipv4First) {
                            ui->ipv4CB->setCheckState(to4);
                            // Going from both checked to IPv4 alone, only this box changes, and Qt
                            // signals no change for a box set to the state it already has. The
                            // IPv4 field must then be enabled by the IPv6 box.
                            ui->ipv6CB->setCheckState(to6);
                        } else {
                            ui->ipv6CB->setCheckState(to6);
                            ui->ipv4CB->setCheckState(to4);
                        }
                        EXPECT_EQ(ui->ipv4TB->isEnabled(), to4 == Qt::Checked && to6 != Qt::Checked);
                        EXPECT_EQ(ui->ipv6TB->isEnabled(), to6 == Qt::Checked && to4 != Qt::Checked);
                    }
                }
            }
        }
    }
    // The same rule when a record is shown, whatever the form showed before.
    const NerivoAPIState values[] = {0, -1, 1};
    for (NerivoAPIState before4 : values) {
        for (NerivoAPIState v4 : values) {
            for (NerivoAPIState v6 : values) {
                SCOPED_TRACE(testing::Message() << before4 << " then " << v4 << v6);
                NerivoAPICounterV2 config = anyPacket(1);
                config.isIPv4 = before4;
                // Gives the form a different pair to start from: 0 and 1, or 1 and 0; for -1 it
                // gives 2. Only the second record is checked, so the first serves just to leave
                // other states behind.
                config.isIPv6 = 1 - before4;
                editor.setConfig(config);
                config.isIPv4 = v4;
                config.isIPv6 = v6;
                editor.setConfig(config);
                EXPECT_EQ(ui->ipv4TB->isEnabled(), v4 == 1 && v6 != 1);
                EXPECT_EQ(ui->ipv6TB->isEnabled(), v6 == 1 && v4 != 1);
            }
        }
    }
}

TEST_F(CounterEditorTest, AnAddressOrSizeThatDoesNotReadKeepsTheDialogOpen) {
    struct Case {
        const char* what;
        void (*edit)(Ui_CounterV2Editor&);
        // A pointer to member lets the table name a field without having a form at hand;
        // ui->*c.red then picks that field in the fixture's form.
        QLineEdit* Ui_CounterV2Editor::*red;
        const char* mended;
    };
    const Case cases[] = {
        {"half an IPv4 address",
         [](Ui_CounterV2Editor& ui) {
             ui.ipv4CB->setCheckState(Qt::Checked);
             // setText does not ask the field's validator, so text that could not be finished by
             // typing still reaches the Ok handling, which has to refuse it.
             ui.ipv4TB->setText("192.168.");
         },
         &Ui_CounterV2Editor::ipv4TB, "192.168.0.1"},
        {"half an IPv6 address",
         [](Ui_CounterV2Editor& ui) {
             ui.ipv6CB->setCheckState(Qt::Checked);
             ui.ipv6TB->setText("1:");
         },
         &Ui_CounterV2Editor::ipv6TB, "1::"},
        {"an empty size",
         [](Ui_CounterV2Editor& ui) {
             ui.sizeCBox->setCurrentIndex(2);
             // Unlike an empty IPv4 text, an empty size is refused once a comparison is chosen, as
             // there is no number to compare with.
             ui.sizeTB->clear();
         },
         &Ui_CounterV2Editor::sizeTB, "60"},
        {"a size beyond 16 bits",
         [](Ui_CounterV2Editor& ui) {
             ui.sizeCBox->setCurrentIndex(1);
             ui.sizeTB->setText("70000");
         },
         &Ui_CounterV2Editor::sizeTB, "65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NerivoAPICounterV2 original = anyPacket(6);
        // A marker that an accepted Ok would overwrite or clear. Finding 0x42 again shows that the
        // refused attempt wrote nothing, not even the part of the form that did read.
        original.ip[2] = 0x42;
        EXPECT_FALSE(acceptAfter(original, c.edit));
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ((ui->*c.red)->styleSheet(), "color: red");
        const NerivoAPICounterV2 kept = edited();
        EXPECT_EQ(std::memcmp(&kept, &original, sizeof kept), 0);
        // Only the field at fault may be red. As the cases share one editor, this also catches a
        // colour left over from an earlier case.
        for (QLineEdit* other : {ui->ipv4TB, ui->ipv6TB, ui->sizeTB}) {
            if (other != ui->*c.red) {
                EXPECT_EQ(other->styleSheet(), "");
            }
        }
        // Mended, the same dialog closes and the field is plain again.
        (ui->*c.red)->setText(c.mended);
        ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ((ui->*c.red)->styleSheet(), "");
    }
}

TEST_F(CounterEditorTest, CancelLeavesTheRecord) {
    NerivoAPICounterV2 original = anyPacket(3);
    editor.setConfig(original);
    ui->tcpCB->setCheckState(Qt::Checked);
    editor.show();
    ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    // Rejected is 0, which is also the result of a new dialog, so it is the closed window that
    // shows the click had an effect.
    EXPECT_FALSE(editor.isVisible());
    const NerivoAPICounterV2 kept = edited();
    EXPECT_EQ(std::memcmp(&kept, &original, sizeof kept), 0);
}

// Calls updateConfig directly, with no window shown and no button clicked, to pin down the byte
// order: 192.168.0.* becomes {0, 0, 168, 192} with mask {0, 255, 255, 255}.
TEST(CounterEditorRecord, BytesOfIPv4Address) {
    CounterV2Editor editor;
    NerivoAPICounterV2 config{};
    config.isIPv4 = 1;
    // A zeroed record would have sizeMode 0, which is "greater than", so the size is set to "Don't
    // care" explicitly.
    config.sizeMode = -1;
    editor.setConfig(config);
    editor.form()->ipv4TB->setText("192.168.0.*");
    ASSERT_TRUE(editor.updateConfig());
    editor.getConfig(config);
    EXPECT_EQ(bytesOf(config.ip), padded({0, 0, 168, 192}));
    EXPECT_EQ(bytesOf(config.ipMask), padded({0, 255, 255, 255}));
}

}  // namespace
