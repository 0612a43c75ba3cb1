#pragma once

// The Elasticsearch address of a capture request. Its host and port become
// the address of the server's own health request and of the analyser's bulk
// requests ("http://<host>:<port>"), so they must not carry anything that
// would make another address of them ("/", "@", "?", blanks...).

#include <stdexcept>
#include <string>

// A request that is well formed but asks for something the server refuses;
// the routes answer it as a bad request.
class RequestRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A host name (letters, digits and "-" in dot-separated labels), an IPv4
// address or an IPv6 address in brackets.
bool isPlainHost(const std::string& host);
// Decimal digits only, 1 to 65535.
bool isDecimalPort(const std::string& port);

// RequestRefused naming the first of the two that is not acceptable.
void checkElasticAddress(const std::string& host, const std::string& port);
