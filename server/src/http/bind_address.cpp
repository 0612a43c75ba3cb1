/*
 * Settles which address the daemon binds to and builds the "host:port" text others are told. Both
 * read the shared configuration: choosing the bind address may write a resolved interface address
 * back as the host, and the server address takes the host first, so after that it no longer looks
 * the interface up.
 */
#include "http/bind_address.h"

#include "core/configuration.h"
#include "core/utils.h"
#include "host/networkinterface.h"

namespace {

HostAdapterList hostAdapters() { return getAdaptersAddresses().value_or(HostAdapterList{}); }

}  // namespace

std::optional<std::string> chooseBindAddress() { return chooseBindAddress(hostAdapters()); }

std::optional<std::string> chooseBindAddress(const HostAdapterList& adapters) {
    Configuration& configuration = Configuration::instance();
    // Returns before the host is touched, so a configured interface stays unresolved here and
    // serverAddress looks it up itself.
    if (configuration.isBindAll()) {
        return std::nullopt;
    }
    const std::string interfaceName = configuration.getInterfaceName();
    const std::string host = configuration.getHost();
    if (!host.empty() && !interfaceName.empty()) {
        CV_LOG(LogWarning, "Both host and interface defined, using host field value to bind");
    } else if (host.empty() && !interfaceName.empty()) {
        const std::string address = getAdapterAddress(adapters, interfaceName);
        // An interface without a usable address does not stop the start: the host becomes
        // loopback, and the server can then be reached only from this machine.
        if (!isValidIPv4(address)) {
            CV_LOG(LogError,
                   "Bad interface '%s', current interface does not exist, is not connected or doesn't have a valid "
                   "IPv4 address assigned. Binding to 'localhost'",
                   interfaceName.c_str());
            configuration.setHost("127.0.0.1");
        } else if (address == "localhost" || address == "127.0.0.1") {
            CV_LOG(LogNormal, "Bindind to %s for interface %s", "localhost", interfaceName.c_str());
            configuration.setHost("127.0.0.1");
        } else {
            CV_LOG(LogNormal, "Bindind to '%s' for interface '%s'", address.c_str(), interfaceName.c_str());
            configuration.setHost(address);
        }
    }
    // Read again because the branches above may have set a new host; the local copy still holds
    // the old value.
    const std::string bound = configuration.getHost();
    CV_LOG(LogNormal, "IPv4 host specified : %s", bound.c_str());
    CV_LOG(LogNormal, "Port specified : %d", static_cast<int>(configuration.getPort()));
    return bound;
}

std::string serverAddress() { return serverAddress(hostAdapters()); }

std::string serverAddress(const HostAdapterList& adapters) {
    const Configuration& configuration = Configuration::instance();
    std::string address = configuration.getHost();
    if (address.empty()) {
        const std::string interfaceName = configuration.getInterfaceName();
        if (!interfaceName.empty()) {
            address = getAdapterAddress(adapters, interfaceName);
            if (address.empty()) {
                address = "localhost";
            }
        } else {
            address = getLocalAddress(adapters);
        }
    }
    return address + ":" + std::to_string(configuration.getPort());
}
