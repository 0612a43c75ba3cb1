#pragma once

// Addresses with wildcards as the user writes them ("192.168.*.*",
// "fe80::1*") and the (address, mask) pairs the device's filters and
// counters take: a mask bit 1 marks an address bit that must match. IPv4
// texts wildcard whole octets, IPv6 texts single hexadecimal digits.
// Nothing here logs or throws: a malformed text gives -1 and the caller
// marks its field.

#include <QChar>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <vector>

// 4 bytes for an IPv4 address, 16 for an IPv6 one, most significant first;
// empty for a null address.
std::vector<uint8_t> hostAddressToBytes(const QHostAddress& address);
// An IPv4 address from 4 bytes, an IPv6 one from 16, a null address else.
QHostAddress bytesToHostAddress(const std::vector<uint8_t>& bytes);

uint32_t readUInt32BE(const uint8_t* bytes);
void writeUInt32BE(uint32_t value, uint8_t* bytes);

// "192.168.*.*" or "fe80:0000:...:00**" (eight full groups, never "::");
// a byte whose mask is not all ones is written as wildcards. -1 for a
// null address, with `text` untouched.
int32_t formatAddressWithMask(const QHostAddress& address, const QHostAddress& mask, QChar wildcard, QString& text);

// Exactly four dot-separated octets, each 1 to 3 decimal digits without a
// leading zero up to 255, or wildcards only; the empty text is any address.
int32_t parseIPv4WithWildcard(const QString& text, QHostAddress& address, QHostAddress& mask, QChar wildcard);

// Up to eight groups of 1 to 4 hexadecimal digits or wildcards, with one
// "::" standing for significant zeros; the empty text is any address.
int32_t parseIPv6WithWildcard(const QString& text, QHostAddress& address, QHostAddress& mask, QChar wildcard);
