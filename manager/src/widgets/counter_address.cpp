/*
 * Translates between the address and mask bytes of a counter record and the text a user edits.
 * Both directions reverse the bytes, because the record keeps the last byte first and the host
 * address helpers work from the most significant one. The family decides how many bytes take part:
 * 4 or 16.
 */
#include "widgets/counter_address.h"

#include "utils/address_wildcards.h"

#include <QHostAddress>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

const QChar kWildcard('*');

size_t addressLength(CounterFamily family) { return family == CounterFamily::IPv4 ? 4 : 16; }

// The first `length` bytes of the record's field, most significant first.
QHostAddress fieldAddress(const uint8_t* field, size_t length) {
    // With length 4 the field bytes 1, 0, 168, 192 are read from the end and give 192.168.0.1.
    return bytesToHostAddress(std::vector<uint8_t>(std::make_reverse_iterator(field + length),
                                                   std::make_reverse_iterator(field)));
}

}  // namespace

QString counterAddressText(const NerivoAPICounterV2& config, CounterFamily family) {
    const size_t length = addressLength(family);
    QString text;
    formatAddressWithMask(fieldAddress(config.ip, length), fieldAddress(config.ipMask, length), kWildcard, text);
    return text;
}

bool readCounterAddress(const QString& text, CounterFamily family, NerivoAPICounterV2& config) {
    QHostAddress address, mask;
    const int32_t parsed = family == CounterFamily::IPv4 ? parseIPv4WithWildcard(text, address, mask, kWildcard)
                                                         : parseIPv6WithWildcard(text, address, mask, kWildcard);
    const std::vector<uint8_t> addressBytes = hostAddressToBytes(address);
    const std::vector<uint8_t> maskBytes = hostAddressToBytes(mask);
    const size_t length = addressLength(family);
    // The lengths are tested along with the parse result, before the record is touched, so the
    // copies below write exactly the family's number of bytes.
    if (parsed != 0 || addressBytes.size() != length || maskBytes.size() != length) {
        return false;
    }
    // An IPv4 address fills just the first four bytes; clearing first removes what an earlier IPv6
    // address left in the others.
    std::fill(std::begin(config.ip), std::end(config.ip), 0);
    std::fill(std::begin(config.ipMask), std::end(config.ipMask), 0);
    std::reverse_copy(addressBytes.begin(), addressBytes.end(), config.ip);
    std::reverse_copy(maskBytes.begin(), maskBytes.end(), config.ipMask);
    return true;
}
