// How counter configurations are kept in the settings store: the address
// byte text both ways, the normaliser of what is read, the keys and their
// defaults; and the wildcard address text of a record.

#include "settings/counter_configs.h"
#include "widgets/counter_address.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the conversions between a counter record and its stored or displayed text, without a
// window or a device. Most tests walk a table of cases, convert one way, compare, and where it
// applies convert back. Address fields are C arrays, which EXPECT_EQ would compare as pointers, so
// they are copied into vectors first. Whole records are compared with memcmp, so a change in a
// field that a row does not mention fails too. The store test works on an ini file in a temporary
// folder and leaves the user's settings alone.
Bytes bytesOf(const uint8_t (&field)[kCounterAddressBytes]) { return Bytes(field, field + kCounterAddressBytes); }

// Fills up with zeros at the end: {0x01, 0x00, 0xA8, 0xC0} becomes those four bytes followed by
// twelve zeros, which is how an IPv4 address sits in the sixteen-byte field.
Bytes padded(Bytes bytes) {
    bytes.resize(kCounterAddressBytes, 0);
    return bytes;
}

TEST(CounterBytesText, WrittenByteZeroFirstInLowercaseHex) {
    struct Case {
        Bytes bytes;
        const char* text;
    };
    const Case cases[] = {
        {padded({}), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {padded({0x01, 0x00, 0xA8, 0xC0}), "01 00 a8 c0 00 00 00 00 00 00 00 00 00 00 00 00"},
        {Bytes(16, 0xFF), "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xF0},
         "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e f0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t field[kCounterAddressBytes];
        // Reads the full field width from the vector, so each row has to supply sixteen bytes, by
        // itself or through padded().
        std::memcpy(field, c.bytes.data(), kCounterAddressBytes);
        const QString text = counterBytesText(field);
        EXPECT_EQ(text, c.text);
        // Sixteen parts of two digits and fifteen single spaces: 32 + 15 = 47, with no space at
        // the end.
        EXPECT_EQ(text.size(), 47);
        // Left uninitialised, so the comparison relies on the reader writing all sixteen bytes.
        uint8_t back[kCounterAddressBytes];
        counterBytesFromText(text, back);
        EXPECT_EQ(bytesOf(back), c.bytes);
    }
}

TEST(CounterBytesText, ReadOnlyWithExactlySixteenParts) {
    struct Case {
        const char* text;
        Bytes bytes;
    };
    // Parts are separated by one space each, and empty parts count. One space after the fifteenth
    // number therefore opens a sixteenth part that reads as 0, while two make seventeen and the
    // whole text is refused. A double space in the middle of sixteen numbers likewise gives
    // seventeen, and a text with tabs is a single part.
    const Case cases[] = {
        {"01 00 A8 C0 00 00 00 00 00 00 00 00 00 00 00 00", padded({0x01, 0x00, 0xA8, 0xC0})},
        // A part that is no hexadecimal number is 0; a larger one keeps its low byte.
        {"zz 1ff 7 c0 00 00 00 00 00 00 00 00 00 00 00 ab", {0, 0xFF, 7, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB}},
        {"01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}},
        // Fifteen parts, seventeen parts, a double space, tabs, nothing.
        {"01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  ", padded({})},
        {"01 00 a8 c0 00 00 00 00 00 00 00 00 00 00 00", padded({})},
        {"01 00 a8 c0 00 00 00 00 00 00 00 00 00 00 00 00 00", padded({})},
        {"01  00 a8 c0 00 00 00 00 00 00 00 00 00 00 00 00", padded({})},
        {"01\t00\ta8\tc0\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00", padded({})},
        {"", padded({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t field[kCounterAddressBytes];
        // A pattern that is not zero shows that a refused text clears the field instead of leaving
        // the old bytes in place.
        std::memset(field, 0x55, sizeof field);
        counterBytesFromText(QString::fromLatin1(c.text), field);
        EXPECT_EQ(bytesOf(field), c.bytes);
    }
}

// Starts from a record whose values are all in range and mostly not zero, so that a lost field
// shows. The change is a plain function pointer, so only lambdas without captures can be passed.
NerivoAPICounterV2 recordWith(void (*change)(NerivoAPICounterV2&)) {
    NerivoAPICounterV2 config{};
    // Deliberately not the number that the normaliser test passes in, so that a kept index would
    // be noticed.
    config.index = 9;
    config.isIPv4 = 1;
    config.isIPv6 = 0;
    config.isbcast = config.ismcast = config.isucast = config.isicmp = config.isudp = config.istcp = -1;
    config.iscrcValid = 1;
    config.isDropped = 0;
    config.size = 1500;
    config.sizeMode = 2;
    config.ip[0] = 0x0A;
    config.ipMask[0] = 0xFF;
    config.port1 = 1;
    config.port2 = 0;
    config.mode = 1;
    change(config);
    return config;
}

// A condition outside -1 to 1 becomes -1, a sizeMode outside -1 to 2 becomes -1, and a mode other
// than 0 or 1 becomes 0. The base record supplies the upper limits that must survive, sizeMode 2
// and mode 1.
TEST(CounterConfigNormaliser, BringsStoredValuesIntoRange) {
    struct Case {
        const char* what;
        void (*stored)(NerivoAPICounterV2&);
        void (*expected)(NerivoAPICounterV2&);
    };
    const Case cases[] = {
        {"in range", [](NerivoAPICounterV2&) {}, [](NerivoAPICounterV2&) {}},
        {"isIPv4 5", [](NerivoAPICounterV2& c) { c.isIPv4 = 5; }, [](NerivoAPICounterV2& c) { c.isIPv4 = -1; }},
        {"every condition -2",
         [](NerivoAPICounterV2& c) {
             c.isIPv4 = c.isIPv6 = c.isbcast = c.ismcast = c.isucast = c.isicmp = c.isudp = c.istcp = c.iscrcValid =
                 c.isDropped = -2;
         },
         [](NerivoAPICounterV2& c) {
             c.isIPv4 = c.isIPv6 = c.isbcast = c.ismcast = c.isucast = c.isicmp = c.isudp = c.istcp = c.iscrcValid =
                 c.isDropped = -1;
         }},
        {"isDropped 2", [](NerivoAPICounterV2& c) { c.isDropped = 2; }, [](NerivoAPICounterV2& c) { c.isDropped = -1; }},
        {"sizeMode 3", [](NerivoAPICounterV2& c) { c.sizeMode = 3; }, [](NerivoAPICounterV2& c) { c.sizeMode = -1; }},
        {"sizeMode -2", [](NerivoAPICounterV2& c) { c.sizeMode = -2; }, [](NerivoAPICounterV2& c) { c.sizeMode = -1; }},
        {"sizeMode 0", [](NerivoAPICounterV2& c) { c.sizeMode = 0; }, [](NerivoAPICounterV2& c) { c.sizeMode = 0; }},
        {"mode -1", [](NerivoAPICounterV2& c) { c.mode = -1; }, [](NerivoAPICounterV2& c) { c.mode = 0; }},
        {"mode 2", [](NerivoAPICounterV2& c) { c.mode = 2; }, [](NerivoAPICounterV2& c) { c.mode = 0; }},
        {"mode 0", [](NerivoAPICounterV2& c) { c.mode = 0; }, [](NerivoAPICounterV2& c) { c.mode = 0; }},
        // Size, ports and address bytes are taken as read.
        {"as read",
         [](NerivoAPICounterV2& c) {
             c.size = -7;
             c.port1 = 4;
             c.port2 = -3;
             c.ip[15] = 0x99;
         },
         [](NerivoAPICounterV2& c) {
             c.size = -7;
             c.port1 = 4;
             c.port2 = -3;
             c.ip[15] = 0x99;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NerivoAPICounterV2 expected = recordWith(c.expected);
        // The index comes from the second argument of the normaliser, so the 9 in the record gives
        // way to 3.
        expected.index = 3;
        const NerivoAPICounterV2 normalised = normaliseCounterConfig(recordWith(c.stored), 3);
        EXPECT_EQ(std::memcmp(&normalised, &expected, sizeof expected), 0);
    }
}

// isDropped is the one condition set to 1. The others stay at -1, and the size and address fields
// are neutral, so they do not narrow the count.
TEST(CounterConfigNormaliser, ReservedCounterCountsDroppedPacketsOfBothPorts) {
    const NerivoAPICounterV2 config = droppedPacketsCounterConfig();
    EXPECT_EQ(config.index, 15);
    for (NerivoAPIState state : {config.isIPv4, config.isIPv6, config.isbcast, config.ismcast, config.isucast,
                                 config.isicmp, config.isudp, config.istcp, config.iscrcValid}) {
        EXPECT_EQ(state, -1);
    }
    EXPECT_EQ(config.isDropped, 1);
    EXPECT_EQ(config.size, 0);
    EXPECT_EQ(config.sizeMode, -1);
    EXPECT_EQ(bytesOf(config.ip), padded({}));
    EXPECT_EQ(bytesOf(config.ipMask), padded({}));
    EXPECT_EQ(config.port1, 1);
    EXPECT_EQ(config.port2, 1);
    EXPECT_EQ(config.mode, 0);
}

TEST(CounterConfigStore, KeysInOrderAndDefaultsWhenAbsent) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings settings(folder.filePath("store.ini"), QSettings::IniFormat);

    // Nothing has been written yet, so each value below is the reader's own default. The
    // conditions and sizeMode default to -1 and not to 0, since 0 is a setting of its own.
    const NerivoAPICounterV2 absent = readCounterConfig(settings);
    for (NerivoAPIState state : {absent.isIPv4, absent.isIPv6, absent.isbcast, absent.ismcast, absent.isucast,
                                 absent.isicmp, absent.isudp, absent.istcp, absent.iscrcValid, absent.isDropped}) {
        EXPECT_EQ(state, -1);
    }
    EXPECT_EQ(absent.size, 0);
    EXPECT_EQ(absent.sizeMode, -1);
    EXPECT_EQ(bytesOf(absent.ip), padded({}));
    EXPECT_EQ(absent.port1, 0);
    EXPECT_EQ(absent.port2, 0);
    EXPECT_EQ(absent.mode, 0);

    NerivoAPICounterV2 written = recordWith([](NerivoAPICounterV2& c) { c.ip[3] = 0xC0; });
    // Reading and writing both use the group that is open in the settings object, so the caller
    // has to open the counter's group first and close it afterwards.
    settings.beginGroup("counter9");
    writeCounterConfig(settings, written, true);
    // Ten conditions, size, sizeMode, ip, ipMask, two ports and mode make 17, and hidden is the
    // 18th. The index has no key.
    EXPECT_EQ(settings.childKeys().size(), 18);
    EXPECT_EQ(settings.value("hidden").toInt(), 1);
    EXPECT_EQ(settings.value("ip").toString(), "0a 00 00 c0 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(settings.value("ipMask").toString(), "ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(settings.value("sizeMode").toInt(), 2);
    NerivoAPICounterV2 back = readCounterConfig(settings);
    settings.endGroup();
    back.index = written.index;  // the group names the counter, not a key
    EXPECT_EQ(std::memcmp(&back, &written, sizeof back), 0);
}

// Byte 0 of the record is the last part of the text. With ip {1, 0, 168, 192} and mask {0, 255,
// 255, 255}, byte 3 is written first as 192 and byte 0 last as *, giving "192.168.0.*". In IPv6 a
// masked byte takes two stars, so a whole group shows "****".
TEST(CounterAddressText, RecordBytesLastFirstWithWildcards) {
    struct Case {
        CounterFamily family;
        Bytes ip;
        Bytes mask;
        const char* text;
    };
    const Case cases[] = {
        {CounterFamily::IPv4, padded({1, 0, 168, 192}), padded({0, 255, 255, 255}), "192.168.0.*"},
        {CounterFamily::IPv4, padded({1, 0, 0, 10}), padded({255, 0, 0, 255}), "10.*.*.1"},
        {CounterFamily::IPv4, padded({}), padded({}), "*.*.*.*"},
        {CounterFamily::IPv6, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE}, Bytes(16, 0xFF),
         "fe80:0000:0000:0000:0000:0000:0000:0001"},
        {CounterFamily::IPv6, padded({}), padded({}), "****:****:****:****:****:****:****:****"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NerivoAPICounterV2 config{};
        std::memcpy(config.ip, c.ip.data(), kCounterAddressBytes);
        std::memcpy(config.ipMask, c.mask.data(), kCounterAddressBytes);
        EXPECT_EQ(counterAddressText(config, c.family), c.text);

        // Read back, a wildcard byte of the address is 0.
        NerivoAPICounterV2 read{};
        // The read has to overwrite the entire field: for IPv4 the twelve unused bytes must come
        // back as 0 and not as 0x55.
        std::memset(read.ip, 0x55, sizeof read.ip);
        ASSERT_TRUE(readCounterAddress(QString::fromLatin1(c.text), c.family, read));
        Bytes masked = c.ip;
        for (size_t i = 0; i < masked.size(); ++i) {
            // The text does not carry a wildcard byte's value. Address byte 1 under mask byte 0 is
            // written as * and can only come back as 0.
            masked[i] &= c.mask[i];
        }
        EXPECT_EQ(bytesOf(read.ip), masked);
        EXPECT_EQ(bytesOf(read.ipMask), c.mask);
    }
}

// Covers addresses that are still being typed, a part above 255 and a ninth IPv6 group. Each is
// refused.
TEST(CounterAddressText, TextsOnTheWayDoNotRead) {
    for (const char* text : {"192.168.", "10.0.0", "1:", "fe80:", "300.1.1.1", "1:2:3:4:5:6:7:8:9"}) {
        SCOPED_TRACE(text);
        NerivoAPICounterV2 config{};
        // A marker: after a refused text this byte must still be 7, so the failed read has not
        // touched it.
        config.ip[0] = 7;
        const CounterFamily family = QString(text).contains(':') ? CounterFamily::IPv6 : CounterFamily::IPv4;
        EXPECT_FALSE(readCounterAddress(QString::fromLatin1(text), family, config));
        EXPECT_EQ(config.ip[0], 7);
    }
}

}  // namespace
