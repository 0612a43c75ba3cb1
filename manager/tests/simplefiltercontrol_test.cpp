// The simple filter editor: records shown and read back at their byte
// places and mask bits, bad fields marked in one pass, the either-side mode.

#include "widgets/simplefiltercontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives a SimpleFilterControl through its child widgets and checks the SimpleFilter records it
// shows and reads back. Records go in through setFilter and come out through readFilter, which
// returns 0 on success and -1 when a field is bad; text typed into the fields takes the same way
// out. Addresses lie in the record last byte first. A set bit in wildcards1 or wildcards2 marks a
// byte that was given, so an open byte has a clear bit and the value 0. The fixture gives each
// test a new control.
class SimpleFilterControlTest : public ::testing::Test {
protected:
    // findChild gives null when no child has this object name and type. The tests dereference the
    // result straight away, so the names must match the control's exactly.
    QLineEdit* edit(const char* name) { return control.findChild<QLineEdit*>(name); }
    // Asking for the base class lets one helper reach labels, check boxes and line edits alike; a
    // label's text is then read through its Qt property.
    QWidget* widget(const char* name) { return control.findChild<QWidget*>(name); }
    QComboBox* combo(const char* name) { return control.findChild<QComboBox*>(name); }
    bool red(const char* name) { return edit(name)->styleSheet() == "color: red"; }

    SimpleFilterControl control;
};

::testing::AssertionResult sameBytes(const SimpleFilter& a, const SimpleFilter& b) {
    // Compares the raw records, so a value stored in the wrong field is caught as well as a wrong
    // value.
    if (std::memcmp(&a, &b, sizeof a) == 0) {
        return ::testing::AssertionSuccess();
    }
    auto* x = reinterpret_cast<const uint8_t*>(&a);
    auto* y = reinterpret_cast<const uint8_t*>(&b);
    auto failure = ::testing::AssertionFailure();
    for (size_t i = 0; i < sizeof a; ++i) {
        if (x[i] != y[i]) {
            // The casts to int print numbers; a uint8_t would be streamed as a character.
            failure << "byte " << i << ": " << int(x[i]) << " vs " << int(y[i]) << "; ";
        }
    }
    return failure;
}

TEST_F(SimpleFilterControlTest, AnEmptyRecordShowsOpenFieldsAllOff) {
    EXPECT_EQ(edit("srcIpTB")->text(), "*.*.*.*");
    EXPECT_EQ(edit("dstIpTB")->text(), "*.*.*.*");
    EXPECT_EQ(edit("srcMacTB")->text(), "**:**:**:**:**:**");
    EXPECT_EQ(edit("dstPortTB")->text(), "0");
    EXPECT_FALSE(edit("srcIpTB")->isEnabled());
    EXPECT_EQ(widget("srcMACLabel")->property("text").toString(), "Source MAC");
    EXPECT_EQ(combo("ipVersionCB")->itemText(1), "IPv6");
    EXPECT_EQ(combo("portModeCB")->itemText(1), "Specify source or destination");
}

TEST_F(SimpleFilterControlTest, SourceIPv4WithWildcardsGoesToItsBytesAndMaskBits) {
    control.findChild<QCheckBox*>("srcIpCB")->setChecked(true);
    edit("srcIpTB")->setText("192.168.*.*");
    SimpleFilter out{};
    ASSERT_EQ(control.readFilter(out), 0);
    // Raw offsets pin the layout: the first octet typed lands at the highest address, so 192 is
    // byte 41 and the last octet is byte 38.
    auto* bytes = reinterpret_cast<const uint8_t*>(&out);
    EXPECT_EQ(out.flags, 0x10u);
    EXPECT_EQ(bytes[41], 192);
    EXPECT_EQ(bytes[40], 168);
    EXPECT_EQ(bytes[39], 0);
    EXPECT_EQ(bytes[38], 0);
    // Bits 3 and 2 stand for the octets given, 192 and 168; the two starred octets leave bits 1
    // and 0 clear.
    EXPECT_EQ(out.wildcards2, (1u << 3) | (1u << 2));
    EXPECT_EQ(out.wildcards1, 0u);
}

TEST_F(SimpleFilterControlTest, RecordsRoundTripThroughTheFields) {
    struct Case {
        const char* name;
        SimpleFilter record;
        SimpleFilter expected;
    };
    std::vector<Case> cases;
    {
        // Every part on, IPv4, apart; a wildcarded MAC and IP byte.
        SimpleFilter f{};
        f.flags = 0x7E;
        const uint8_t dstMac[6] = {0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
        const uint8_t srcMac[6] = {0x06, 0x05, 0x04, 0x00, 0x02, 0x01};
        std::memcpy(f.mac1, dstMac, 6);
        std::memcpy(f.mac2, srcMac, 6);
        const uint8_t dstIp[4] = {1, 0, 168, 192};
        const uint8_t srcIp[4] = {4, 3, 2, 10};
        std::memcpy(f.ip1, dstIp, 4);
        std::memcpy(f.ip2, srcIp, 4);
        f.port1 = 80;
        f.port2 = 65535;
        // Six bits for mac1, then six for mac2, then from bit 12 those of ip1. 0x37 is binary
        // 110111, so mac2[3] is open; 0xD is 1101, so ip1[1] is open.
        f.wildcards1 = 0x3Fu | (0x37u << 6) | (0xDu << 12);
        // Bits 0 to 15 belong to ip2, of which IPv4 uses four; bits 16 to 19 cover the ports, two
        // bits each.
        f.wildcards2 = 0xFu | (0xFu << 16);
        SimpleFilter in = f;
        in.enable = 1;
        in.ip1[1] = 0x99;  // not significant: comes back as 0
        in.unused[0] = 7;
        cases.push_back({"IPv4 apart", in, f});
    }
    {
        // IPv6 apart, a half-wildcarded group gives a whole open byte.
        SimpleFilter f{};
        f.flags = 0x19;
        for (int i = 0; i < 16; ++i) {
            f.ip1[i] = static_cast<uint8_t>(i + 1);
            f.ip2[i] = static_cast<uint8_t>(0xF0 - i);
        }
        f.ip2[0] = 0;
        // Bits 12 to 27 mark all sixteen bytes of ip1 as given. On the next line only bit 0 is
        // clear, which opens ip2[0], the last byte of the address text.
        f.wildcards1 = 0xFFFFu << 12;
        f.wildcards2 = 0xFFFEu;
        cases.push_back({"IPv6 apart", f, f});
    }
    {
        // Either side for all three: the destination parts stay zero
        // though their flags stay set.
        SimpleFilter f{};
        f.flags = 0x7F;
        f.modes = 7;
        for (int i = 0; i < 16; ++i) {
            f.ip2[i] = static_cast<uint8_t>(i * 3);
        }
        f.mac2[5] = 0xAB;
        f.port2 = 443;
        f.wildcards1 = 1u << 11;
        f.wildcards2 = 0xFFFFu | (3u << 18);
        SimpleFilter in = f;
        // These destination values, with mask bit 27 (12 + 15) and bits 16 and 17, must be dropped
        // on the way through the editor.
        in.ip1[15] = 0xEE;
        in.wildcards1 |= 1u << 27;
        in.port1 = 22;
        in.wildcards2 |= 3u << 16;
        cases.push_back({"IPv6 either side", in, f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One control serves all the cases, so setFilter must also replace what the previous
        // record left, including the IP version and the modes.
        control.setFilter(c.record);
        SimpleFilter out{};
        ASSERT_EQ(control.readFilter(out), 0);
        EXPECT_TRUE(sameBytes(out, c.expected));
    }
}

TEST_F(SimpleFilterControlTest, WildcardsReadBackAsTheyWereWritten) {
    SimpleFilter f{};
    f.flags = 0x12;  // destination MAC, source IP
    control.setFilter(f);
    edit("dstMacTB")->setText("00:11:**:33:*:55");
    edit("srcIpTB")->setText("10.*.*.1");
    SimpleFilter out{};
    EXPECT_EQ(control.readFilter(out), -1);  // "*:" is short of 17 characters
    edit("dstMacTB")->setText("00:11:**:33:**:55");
    ASSERT_EQ(control.readFilter(out), 0);
    // The pairs run from mac1[5] down to mac1[0], so the third pair, "**", is mac1[3].
    EXPECT_EQ(out.mac1[3], 0);
    EXPECT_EQ(out.wildcards1 & 0x3F, 0x35u);  // bytes 5, 4, 2 and 0 given
    control.setFilter(out);
    // The open bytes are stored as 0 but shown as "**": the mask bit decides, not the value.
    EXPECT_EQ(edit("dstMacTB")->text(), "00:11:**:33:**:55");
    EXPECT_EQ(edit("srcIpTB")->text(), "10.*.*.1");
}

TEST_F(SimpleFilterControlTest, BadFieldsTurnRedTogetherAndTheNextReadClearsThem) {
    SimpleFilter f{};
    f.flags = 0x7E;  // IPv4, every part on, apart
    control.setFilter(f);
    // The fields are bad in different ways: cut short, of the wrong IP version, not hexadecimal,
    // empty, or one above the 16-bit limit of 65535.
    edit("dstIpTB")->setText("192.168.");
    edit("srcIpTB")->setText("fe80::1");  // IPv6 text while IPv4 is chosen
    edit("dstMacTB")->setText("00:");
    edit("srcMacTB")->setText("g0:11:22:33:44:55");
    edit("srcPortTB")->setText("");
    edit("dstPortTB")->setText("65536");
    SimpleFilter out{};
    EXPECT_EQ(control.readFilter(out), -1);
    for (const char* name : {"dstIpTB", "srcIpTB", "dstMacTB", "srcMacTB", "srcPortTB", "dstPortTB"}) {
        EXPECT_TRUE(red(name)) << name;
    }
    // A failed read still sets the flags, but the bad fields leave neither values nor mask bits
    // behind.
    EXPECT_TRUE(sameBytes(out, [] {
        SimpleFilter zero{};
        zero.flags = 0x7E;
        return zero;
    }()));

    edit("dstIpTB")->setText("192.168.0.1");
    edit("srcIpTB")->setText("*.*.*.*");
    edit("dstMacTB")->setText("00:11:22:33:44:55");
    edit("srcMacTB")->setText("**:**:**:**:**:**");
    edit("srcPortTB")->setText("080");  // decimal: port 80
    // Read as octal this would be 8; port1 must come out as 10.
    edit("dstPortTB")->setText("010");
    ASSERT_EQ(control.readFilter(out), 0);
    for (const char* name : {"dstIpTB", "srcIpTB", "dstMacTB", "srcMacTB", "srcPortTB", "dstPortTB"}) {
        EXPECT_EQ(edit(name)->styleSheet(), "QLabel { }") << name;
    }
    EXPECT_EQ(out.port2, 80);
    EXPECT_EQ(out.port1, 10);
}

TEST_F(SimpleFilterControlTest, EitherSideModeHidesTheDestinationRows) {
    combo("ipModeCB")->setCurrentIndex(1);
    // isHidden reports an explicit hide. isVisible would be false for all the rows, since the test
    // never shows the control.
    EXPECT_TRUE(widget("dstIPLabel")->isHidden());
    EXPECT_TRUE(widget("dstIpCB")->isHidden());
    EXPECT_TRUE(widget("dstIpTB")->isHidden());
    EXPECT_FALSE(widget("dstMacTB")->isHidden());
    EXPECT_EQ(widget("srcIPLabel")->property("text").toString(), "IP");
    SimpleFilter out{};
    control.readFilter(out);
    EXPECT_EQ(out.modes, 2);
    combo("ipModeCB")->setCurrentIndex(0);
    EXPECT_FALSE(widget("dstIpTB")->isHidden());
    EXPECT_EQ(widget("srcIPLabel")->property("text").toString(), "Source IP");
}

}  // namespace
