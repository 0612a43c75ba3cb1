// Whether the server answers, and how much room its captures have.

#include "core/configuration.h"
#include "core/utils.h"
#include "http/replies.h"
#include "routes/route_areas.h"

namespace {

Response alive(const Request&) { return replyText("Corvane Alive", 200); }

Response diskSpace(const Request&) {
    const std::string json = diskSpaceToJson(Configuration::instance().getCapturePath(), "GB");
    return replyText(json, json.empty() ? 500 : 200);
}

}  // namespace

void addStatusRoutes(RouteTable& routes) {
    routes.addGet("/getStatus", &alive);
    routes.addGet("/", &alive);
    routes.addGet("/getDiskSpace", &diskSpace);
}
