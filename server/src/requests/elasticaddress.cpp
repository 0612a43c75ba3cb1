/*
 * Decides whether a client's host and port may be used to form a server address.
 * checkElasticAddress tests the host first, then the port, and throws RequestRefused at the first
 * that fails. A host passes as a bracketed IPv6 address, an IPv4 address or a dotted host name.
 */
#include "requests/elasticaddress.h"

#include "core/stringformat.h"
#include "core/utils.h"

#include <algorithm>
#include <cctype>

namespace {

bool isHostLabel(const std::string& label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    return std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

bool isHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    size_t start = 0;
    while (true) {
        const size_t dot = host.find('.', start);
        // Empty labels are refused, so "a..b" and a name with a trailing dot such as "a.b." both
        // fail.
        if (!isHostLabel(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start))) {
            return false;
        }
        if (dot == std::string::npos) {
            return true;
        }
        start = dot + 1;
    }
}

}  // namespace

bool isPlainHost(const std::string& host) {
    // The address parsers below stop at a NUL; the text would not.
    if (host.find('\0') != std::string::npos) {
        return false;
    }
    // "[]" is too short for this branch and then fails as a host name.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return isValidIPv6(host.substr(1, host.size() - 2));
    }
    return isValidIPv4(host) || isHostName(host);
}

bool isDecimalPort(const std::string& port) {
    // At most five digits keeps std::stoul within range; "00080" passes as 80, while "65536" fails
    // below.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    const unsigned long value = std::stoul(port);
    return value >= 1 && value <= 65535;
}

void checkElasticAddress(const std::string& host, const std::string& port) {
    if (!isPlainHost(host)) {
        throw RequestRefused(stringFormat("Elasticsearch host [%s] is not a host name or IP address", host.c_str()));
    }
    if (!isDecimalPort(port)) {
        throw RequestRefused(
            stringFormat("Elasticsearch port [%s] is not a port number from 1 to 65535", port.c_str()));
    }
}
