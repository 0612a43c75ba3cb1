#include "http/access_rule.h"

#include "core/configuration.h"

#include <algorithm>
#include <array>

namespace {

struct RestrictedRoute {
    const char* method;
    const char* url;
};

// As written any page a browser loaded could delete captures or flash
// devices through these.
constexpr std::array<RestrictedRoute, 11> kRestrictedRoutes = {{
    {"GET", "/stopCaptureAll"},
    {"GET", "/addFile"},
    {"GET", "/cleanup"},
    {"GET", "/cleanupElasticsearch"},
    {"POST", "/startCapture"},
    {"POST", "/analyzeCapture"},
    {"POST", "/restartNerivo"},
    {"POST", "/saveNerivo"},
    {"POST", "/setDeviceTime"},
    {"POST", "/updateNerivoFirmware"},
    {"POST", "/restoreNerivo"},
}};

}  // namespace

bool isLocalClient(const std::string& clientAddress) {
    if (clientAddress == "localhost" || clientAddress == "127.0.0.1") {
        return true;
    }
    const std::string host = Configuration::instance().getHost();
    return !host.empty() && clientAddress == host;
}

bool isRestrictedRoute(const std::string& method, const std::string& url) {
    return std::any_of(kRestrictedRoutes.begin(), kRestrictedRoutes.end(),
                       [&](const RestrictedRoute& route) { return method == route.method && url == route.url; });
}

bool isAllowedClient(const std::string& clientAddress) {
    if (clientAddress.empty()) {
        return false;
    }
    if (isLocalClient(clientAddress)) {
        return true;
    }
    const Configuration& configuration = Configuration::instance();
    const std::vector<std::string> allowed = configuration.getAllowedClients();
    return std::find(allowed.begin(), allowed.end(), clientAddress) != allowed.end() ||
           clientAddress == configuration.getElasticsearchClient();
}
