/*
 * Converts between address texts with wildcards, address and mask pairs, and raw bytes in network
 * order. The IPv6 parser checks the characters, then reads groups from the start into a Bytes16;
 * at a "::" or a final colon it stops, and scanBackward fills the same bytes from the end. Both
 * scans read a group with readGroup. The output arguments are assigned only once the whole input
 * has been accepted.
 */
#include "utils/address_wildcards.h"

#include <QStringList>
#include <QtEndian>

#include <array>
#include <optional>

namespace {

constexpr int kIPv6Bytes = 16;

// One IPv6 group, right-aligned in 16 bits: a digit is a significant
// nibble, a wildcard an open one, missing leading digits significant zeros.
struct Group {
    uint16_t value = 0;
    uint16_t mask = 0xFFFF;
};

// Each character shifts value and mask by a nibble, and only a digit fills the mask's nibble
// again: "1*" ends as value 0x0010 with mask 0xFFF0, "a" as 0x000A with 0xFFFF. The caller must
// have checked the characters, since a failed conversion would count as the digit 0.
std::optional<Group> readGroup(const QString& characters, QChar wildcard) {
    if (characters.isEmpty() || characters.size() > 4) {
        return std::nullopt;
    }
    Group group;
    for (QChar c : characters) {
        group.value = static_cast<uint16_t>(group.value << 4);
        group.mask = static_cast<uint16_t>(group.mask << 4);
        if (c != wildcard) {
            group.value |= static_cast<uint16_t>(QString(c).toUInt(nullptr, 16));
            group.mask |= 0xF;
        }
    }
    return group;
}

struct Bytes16 {
    std::array<uint8_t, kIPv6Bytes> address{};
    std::array<uint8_t, kIPv6Bytes> mask{};

    // The offset is that of the group's high byte, 0 to 14: 0xFE80 stored at 0 gives the bytes FE
    // and 80.
    void store(int first, const Group& group) {
        address[first] = static_cast<uint8_t>(group.value >> 8);
        address[first + 1] = static_cast<uint8_t>(group.value);
        mask[first] = static_cast<uint8_t>(group.mask >> 8);
        mask[first + 1] = static_cast<uint8_t>(group.mask);
    }
};

QHostAddress ipv6From(const std::array<uint8_t, kIPv6Bytes>& bytes) {
    return QHostAddress(bytes.data());
}

// Groups from the end of the text back to the last "::" (or a text that
// ends in a single colon). False when a group is malformed, there is no
// room, or the groups reach the text's start (no "::" at all).
bool scanBackward(const QString& text, Bytes16& bytes, QChar wildcard) {
    // Index of the low byte of the next group to store; a single colon moves it two bytes back. In
    // "fe80::1*" the group "1*" goes to bytes 14 and 15, then the two colons end the scan.
    int q = kIPv6Bytes - 1;
    bool afterColon = false;
    int i = text.size() - 1;
    while (i >= 0) {
        if (text[i] == ':') {
            if (afterColon) {
                return true;
            }
            afterColon = true;
            q -= 2;
            --i;
            continue;
        }
        int start = i;
        while (start > 0 && text[start - 1] != ':') {
            --start;
        }
        if (start == 0 || q < 1) {
            return false;
        }
        std::optional<Group> group = readGroup(text.mid(start, i - start + 1), wildcard);
        if (!group) {
            return false;
        }
        bytes.store(q - 1, *group);
        afterColon = false;
        i = start - 1;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> hostAddressToBytes(const QHostAddress& address) {
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol: {
        std::vector<uint8_t> bytes(4);
        writeUInt32BE(address.toIPv4Address(), bytes.data());
        return bytes;
    }
    case QAbstractSocket::IPv6Protocol: {
        Q_IPV6ADDR raw = address.toIPv6Address();
        return std::vector<uint8_t>(raw.c, raw.c + kIPv6Bytes);
    }
    default:
        return {};
    }
}

QHostAddress bytesToHostAddress(const std::vector<uint8_t>& bytes) {
    if (bytes.size() == 4) {
        return QHostAddress(readUInt32BE(bytes.data()));
    }
    if (bytes.size() == kIPv6Bytes) {
        // This constructor reads 16 bytes from the pointer and is told no length, so the size must
        // be checked first.
        return QHostAddress(bytes.data());
    }
    return QHostAddress();
}

uint32_t readUInt32BE(const uint8_t* bytes) {
    return qFromBigEndian<quint32>(bytes);
}

void writeUInt32BE(uint32_t value, uint8_t* bytes) {
    qToBigEndian<quint32>(value, bytes);
}

int32_t formatAddressWithMask(const QHostAddress& address, const QHostAddress& mask, QChar wildcard, QString& text) {
    QString result;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        Q_IPV6ADDR value = address.toIPv6Address();
        Q_IPV6ADDR significant = mask.toIPv6Address();
        for (int i = 0; i < kIPv6Bytes; ++i) {
            // A partly open byte loses its significant digit in the text: 1f with mask F0 is
            // written as two wildcards.
            if (significant.c[i] == 0xFF) {
                result += QStringLiteral("%1").arg(value.c[i], 2, 16, QLatin1Char('0'));
            } else {
                result += QString(2, wildcard);
            }
            if (i % 2 == 1 && i < kIPv6Bytes - 1) {
                result += QLatin1Char(':');
            }
        }
    } else if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        std::vector<uint8_t> value = hostAddressToBytes(address);
        std::vector<uint8_t> significant(4);
        writeUInt32BE(mask.toIPv4Address(), significant.data());
        QStringList octets;
        for (int i = 0; i < 4; ++i) {
            octets << (significant[i] == 255 ? QStringLiteral("%1").arg(value[i]) : QString(wildcard));
        }
        result = octets.join(QLatin1Char('.'));
    } else {
        return -1;
    }
    text = result;
    return 0;
}

int32_t parseIPv4WithWildcard(const QString& text, QHostAddress& address, QHostAddress& mask, QChar wildcard) {
    if (text.isEmpty()) {
        address = QHostAddress(quint32{0});
        mask = QHostAddress(quint32{0});
        return 0;
    }
    // Octets are read as plain decimal here: short forms and leading zeros
    // would otherwise name another host without a word.
    const QStringList octets = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (octets.size() != 4) {
        return -1;
    }
    uint32_t value = 0;
    uint32_t significant = 0;
    for (const QString& octet : octets) {
        value <<= 8;
        significant <<= 8;
        // Value and mask keep the zeros just shifted in, so "192.168.*.*" gives 0xC0A80000 with
        // mask 0xFFFF0000. "**" counts the same as "*".
        if (!octet.isEmpty() && octet.count(wildcard) == octet.size()) {
            continue;
        }
        // At most three digits keep toUInt below from overflowing. "0" passes, "010" doesn't.
        bool digits = !octet.isEmpty() && octet.size() <= 3 && !(octet.size() > 1 && octet[0] == '0');
        for (QChar c : octet) {
            digits = digits && c >= '0' && c <= '9';
        }
        if (!digits || octet.toUInt() > 255) {
            return -1;
        }
        value |= octet.toUInt();
        significant |= 0xFF;
    }
    address = QHostAddress(value);
    mask = QHostAddress(significant);
    return 0;
}

int32_t parseIPv6WithWildcard(const QString& text, QHostAddress& address, QHostAddress& mask, QChar wildcard) {
    const QString allowed = QStringLiteral("0123456789abcdefABCDEF:%1").arg(wildcard);
    for (QChar c : text) {
        if (!allowed.contains(c)) {
            return -1;
        }
    }
    Bytes16 bytes;
    if (text.isEmpty()) {
        address = ipv6From(bytes.address);
        mask = ipv6From(bytes.address);
        return 0;
    }
    // Preset before a group is stored, so that the bytes a "::" skips must match as zeros. The
    // empty text has already returned above, with a zero mask that matches any address.
    bytes.mask.fill(0xFF);
    int p = 0;
    bool afterColon = false;
    bool backward = false;
    int i = 0;
    while (i < text.size() && !backward) {
        if (text[i] == ':') {
            // Becomes true only at the second of two adjacent colons, which ends the forward loop.
            backward = afterColon;
            afterColon = true;
            p += 2;
            ++i;
            continue;
        }
        int end = i;
        while (end < text.size() && text[end] != ':') {
            ++end;
        }
        std::optional<Group> group = readGroup(text.mid(i, end - i), wildcard);
        // A ninth group would start at byte 16, past the end of the array.
        if (p > kIPv6Bytes - 2 || !group) {
            return -1;
        }
        bytes.store(p, *group);
        afterColon = false;
        i = end;
    }
    // A text ending in one colon, such as "1:2:", is scanned as well: the scan reaches the text's
    // start without meeting "::" and refuses it.
    if ((backward || afterColon) && !scanBackward(text, bytes, wildcard)) {
        return -1;
    }
    address = ipv6From(bytes.address);
    mask = ipv6From(bytes.mask);
    return 0;
}
