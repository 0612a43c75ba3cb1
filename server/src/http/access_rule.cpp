#include "http/access_rule.h"

#include "core/client_network.h"
#include "core/configuration.h"
#include "core/printable_text.h"
#include "host/own_addresses.h"

#include <algorithm>

namespace {

// An entry is an address or a network; one that does not parse admits no one.
bool isWithin(const std::string& clientAddress, const std::string& entry) {
    const std::optional<ClientNetwork> network = ClientNetwork::parse(entry);
    return network && network->contains(clientAddress);
}

}  // namespace

bool isLocalClient(const std::string& clientAddress) {
    if (clientAddress == "localhost" || isWithin(clientAddress, "127.0.0.1")) {
        return true;
    }
    const Configuration& configuration = Configuration::instance();
    const std::string host = configuration.getHost();
    if (!host.empty() && (clientAddress == host || isWithin(clientAddress, host))) {
        return true;
    }
    // Bound to every address, the server's own addresses are all of the
    // machine's: a request from one of them comes from the machine itself.
    if (!configuration.isBindAll()) {
        return false;
    }
    const std::vector<std::string> own = ownAddressNetworks();
    return std::any_of(own.begin(), own.end(), [&](const std::string& entry) { return isWithin(clientAddress, entry); });
}

bool isOpenRoute(const std::string& url) {
    // Every URL holding "/img/" reaches the image route (the route table
    // matches it by that fragment), and that route serves its folder only.
    return url == "/" || url == "/getStatus" || url.find("/img/") != std::string::npos;
}

bool isAllowedClient(const std::string& clientAddress) {
    if (clientAddress.empty()) {
        return false;
    }
    // The listed clients first: the machine's own addresses are asked of
    // the system.
    const Configuration& configuration = Configuration::instance();
    const std::vector<std::string> allowed = configuration.getAllowedClients();
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& entry) { return isWithin(clientAddress, entry); }) ||
           isWithin(clientAddress, configuration.getElasticsearchClient()) || isLocalClient(clientAddress);
}

void warnOfUnmatchableAllowedClients(ListeningFamilies families) {
    const char* listening = families.ipv4 ? (families.ipv6 ? "IPv4 and IPv6" : "IPv4 only") : "IPv6 only";
    for (const std::string& entry : Configuration::instance().getAllowedClients()) {
        const std::optional<ClientNetwork> network = ClientNetwork::parse(entry);
        if (network && !(families.ipv4 && network->holdsIPv4()) && !(families.ipv6 && network->holdsIPv6Only())) {
            CV_LOG(LogWarning, "[Set Up] Allowed client '%s' can never match: the server listens on %s",
                   printableText(entry).c_str(), listening);
        }
    }
}
