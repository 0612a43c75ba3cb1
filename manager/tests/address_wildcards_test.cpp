// The wildcard address texts both ways, and the keystroke validators of the
// address fields.

#include "utils/address_wildcards.h"
#include "widgets/qipvalidator.h"
#include "widgets/qmacvalidator.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QChar kStar('*');

// One text with what the parser must make of it. The defaults serve the refused texts, which give
// just the text and -1, since expectParse looks at nothing more for them.
struct ParseCase {
    const char* text;
    int32_t result;
    const char* address = "";  // as QHostAddress writes it
    const char* mask = "";
    const char* formatted = "";  // formatAddressWithMask of the pair
};

// Takes the parser as a pointer, so both address families go through the same steps: parse,
// compare address and mask, then format the pair back. An ASSERT that fails here leaves only this
// function, so the caller's loop goes on with its next case, and the trace names the text that
// failed.
void expectParse(const ParseCase& c, int32_t (*parse)(const QString&, QHostAddress&, QHostAddress&, QChar)) {
    SCOPED_TRACE(c.text);
    QHostAddress address, mask;
    ASSERT_EQ(parse(QString::fromLatin1(c.text), address, mask, kStar), c.result);
    if (c.result != 0) {
        return;
    }
    EXPECT_EQ(address.toString(), c.address);
    EXPECT_EQ(mask.toString(), c.mask);
    QString text;
    ASSERT_EQ(formatAddressWithMask(address, mask, kStar, text), 0);
    // The formatted text need not equal the input, because it has one fixed form: 10.**.*.1 comes
    // back as 10.*.*.1.
    EXPECT_EQ(text, c.formatted);
}

TEST(AddressWildcards, IPv4Texts) {
    const ParseCase cases[] = {
        {"", 0, "0.0.0.0", "0.0.0.0", "*.*.*.*"},
        {"192.168.*.*", 0, "192.168.0.0", "255.255.0.0", "192.168.*.*"},
        {"10.**.*.1", 0, "10.0.0.1", "255.0.0.255", "10.*.*.1"},
        {"0.0.0.0", 0, "0.0.0.0", "255.255.255.255", "0.0.0.0"},
        {"255.255.255.255", 0, "255.255.255.255", "255.255.255.255", "255.255.255.255"},
        {"1.2.3.4.5", -1},
        {"1.2.3.256", -1},
        {"1.2.3.-1", -1},
        {"1..2.3", -1},
        {"192.168.", -1},
        // Short and leading-zero forms would name other hosts.
        {"10.1", -1},
        {"10", -1},
        {"010.0.0.1", -1},
        {"10.0.0.01", -1},
        {"0x1.0.0.1", -1},
        {"1.2.3.1234", -1},
        // Left open: a mixed octet and an IPv6 text.
        {"1.2.3.1*", -1},
        {"fe80::1", -1},
    };
    for (const ParseCase& c : cases) {
        expectParse(c, parseIPv4WithWildcard);
    }
}

TEST(AddressWildcards, IPv6Texts) {
    const char* kAllStars = "****:****:****:****:****:****:****:****";
    // Here the mask works by hex digit. In "**12::" the two stars open the upper byte of the first
    // group, so its mask is 00ff, which QHostAddress writes as ff. The empty text opens the whole
    // address, while "::" fixes all of it to zero.
    const ParseCase cases[] = {
        {"", 0, "::", "::", kAllStars},
        {"::", 0, "::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "0000:0000:0000:0000:0000:0000:0000:0000"},
        {"::1", 0, "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "0000:0000:0000:0000:0000:0000:0000:0001"},
        {"FE80::1", 0, "fe80::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         "fe80:0000:0000:0000:0000:0000:0000:0001"},
        // One open nibble opens its whole byte in the text.
        {"::*", 0, "::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff0", "0000:0000:0000:0000:0000:0000:0000:00**"},
        {"1*::", 0, "10::", "fff0:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "00**:0000:0000:0000:0000:0000:0000:0000"},
        {"**12::", 0, "12::", "ff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "**12:0000:0000:0000:0000:0000:0000:0000"},
        {"1:2:3:4:5:6:7:8", 0, "1:2:3:4:5:6:7:8", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         "0001:0002:0003:0004:0005:0006:0007:0008"},
        {"****:****:****:****:****:****:****:****", 0, "::", "::", kAllStars},
        // Between two "::" nothing is read.
        {"1::5::2", 0, "1::2", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         "0001:0000:0000:0000:0000:0000:0000:0002"},
        {"1:2:3:4:5:6:7:8:9", -1},
        {"12345::", -1},
        {"1::g", -1},
        {"1.2.3.4", -1},
        {"1:2:", -1},
    };
    for (const ParseCase& c : cases) {
        expectParse(c, parseIPv6WithWildcard);
    }
}

// Covers the conversions between bytes and addresses in network order, with the first byte as the
// leftmost part of the text, and what happens with lengths and addresses that are not valid.
TEST(AddressWildcards, BytesAndNullAddresses) {
    const std::vector<uint8_t> four{192, 168, 1, 2};
    EXPECT_EQ(bytesToHostAddress(four).toString(), "192.168.1.2");
    EXPECT_EQ(hostAddressToBytes(QHostAddress("192.168.1.2")), four);
    std::vector<uint8_t> sixteen(16, 0);
    sixteen[0] = 0xfe;
    sixteen[15] = 1;
    EXPECT_EQ(bytesToHostAddress(sixteen).toString(), "fe00::1");
    EXPECT_EQ(hostAddressToBytes(QHostAddress("fe00::1")), sixteen);
    EXPECT_TRUE(hostAddressToBytes(QHostAddress()).empty());

    // Five bytes are neither an IPv4 nor an IPv6 address, so the result is null. Formatting a null
    // address must report -1 and leave the caller's text as it was.
    QHostAddress null = bytesToHostAddress({1, 2, 3, 4, 5});
    EXPECT_TRUE(null.isNull());
    QString text = "untouched";
    EXPECT_EQ(formatAddressWithMask(null, null, kStar, text), -1);
    EXPECT_EQ(text, "untouched");

    uint8_t bytes[4];
    // The highest byte goes first whatever the machine's own order, so 0x01020304 is stored as 1,
    // 2, 3, 4.
    writeUInt32BE(0x01020304, bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(readUInt32BE(bytes), 0x01020304u);
}

struct ValidatorCase {
    const char* text;
    bool acceptable;
};

// Expects one of two answers, Acceptable or Invalid; Intermediate would fail the test. The
// validator gets text and position by reference and could change them, so both are compared
// afterwards. The position 3 is just a value to recognise, even for texts shorter than that.
void expectValidator(const QValidator& validator, std::initializer_list<ValidatorCase> cases) {
    for (const ValidatorCase& c : cases) {
        QString text = QString::fromLatin1(c.text);
        int position = 3;
        EXPECT_EQ(validator.validate(text, position), c.acceptable ? QValidator::Acceptable : QValidator::Invalid)
            << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_EQ(position, 3);
    }
}

TEST(AddressValidators, BothFamilies) {
    // The validator is looser than the parsers, because it sees the text after each keystroke.
    // "192.168." and "1..2" must pass as steps on the way to an address, although
    // parseIPv4WithWildcard refuses such forms. What is refused here can't be mended by typing on,
    // such as an octet of 256 or a fifth one.
    QIpValidator validator(nullptr, true, true);
    expectValidator(validator, {{"", true},
                                {"192.168.1.1", true},
                                {"192.168.", true},
                                {"10.*.**.1", true},
                                {"1..2", true},
                                {"1.2.3.-1", true},  // bounded from above only
                                {"***", true},       // an IPv6 group
                                {"fe80::1", true},
                                {"FE80::1", true},
                                {"::", true},
                                {"1:", true},
                                {"**12::", true},
                                {"1*::", true},
                                {"192.168.1.256", false},
                                {"1.2.3.4.5", false},
                                {"1.2.3.***", false},
                                {"12345::", false},
                                {"1*2::", false},
                                {"::::::::", false},
                                {"1::g", false}});
}

TEST(AddressValidators, OneFamilyAndMac) {
    // The first flag admits IPv4 and the second IPv6. With one family switched off, texts of that
    // family become invalid, down to the lone "1:".
    expectValidator(QIpValidator(nullptr, false, true), {{"fe80::1", true}, {"1.2.3.4", false}});
    expectValidator(QIpValidator(nullptr, true, false), {{"1.2.3.4", true}, {"1:", false}, {"::", false}});
    // A MAC text has up to six groups of one or two characters, each a hex digit or a star. A
    // seventh group, a third character in a group or a letter past f is refused.
    expectValidator(QMacValidator(nullptr), {{"", true},
                                             {"00:11:22:33:44:55", true},
                                             {"0:1", true},
                                             {"*:**", true},
                                             {"00:", true},
                                             {"ff:FF", true},
                                             {"00:11:22:33:44:55:66", false},
                                             {"001", false},
                                             {"g0", false},
                                             {"***", false}});
}

// Checks the validators at work in a real field: QLineEdit takes back a keystroke whose result is
// Invalid. Each shorter text on the way, such as "10.", has to pass as well, or the field would
// not reach the expected text.
TEST(AddressValidators, RefusedKeystrokeLeavesTheFieldUnchanged) {
    QLineEdit ip;
    // setValidator doesn't take ownership; the field given as parent deletes the validator.
    ip.setValidator(new QIpValidator(&ip, true, true));
    QTest::keyClicks(&ip, "10.1.2.25");
    QTest::keyClick(&ip, Qt::Key_6);  // 256
    EXPECT_EQ(ip.text(), "10.1.2.25");
    QLineEdit mac;
    mac.setValidator(new QMacValidator(&mac));
    QTest::keyClicks(&mac, "0a:1");
    QTest::keyClick(&mac, Qt::Key_G);
    EXPECT_EQ(mac.text(), "0a:1");
}

}  // namespace
