// The host's own network interfaces.

#include "host/networkinterface.h"
#include "http/replies.h"
#include "routes/route_areas.h"

void addHostRoutes(RouteTable& routes) {
    routes.addGet("/getInterfaces", [](const Request&) { return replyText(hostInterfacesToJson(), 200); });
}
