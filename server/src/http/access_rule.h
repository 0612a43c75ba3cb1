#pragma once

// Who may use the routes: every route but the liveness answers and the
// images serves captured traffic, device details or changes, so it is kept
// to the local clients, the configured allowed clients (addresses or CIDR
// networks) and the trusted Elasticsearch host.

#include <string>

// "localhost", 127.0.0.1 (also IPv4-mapped) or the configured host; when
// the server binds to every address, any address of this machine
// (ownAddressNetworks).
bool isLocalClient(const std::string& clientAddress);
// "/", "/getStatus" and the images answer anyone.
bool isOpenRoute(const std::string& url);
bool isAllowedClient(const std::string& clientAddress);

// The address families the daemon listens on.
struct ListeningFamilies {
    bool ipv4;
    bool ipv6;
};
// Warns of each configured allowed client that no peer of those families
// can ever come from ("::1" to an IPv4 listener): taken silently, it would
// look like an access that was granted.
void warnOfUnmatchableAllowedClients(ListeningFamilies families);

// The refusal text, sent with 403 before any body is read.
constexpr const char* kNotAllowedText = "Error : Not allowed from this address";
