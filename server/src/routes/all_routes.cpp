/*
 * Builds the server's route table on the first call, letting each route area add its own routes,
 * and returns a reference to that same table on later calls.
 */
#include "http/route_table.h"
#include "routes/route_areas.h"

const RouteTable& serverRoutes() {
    static const RouteTable routes = [] {
        RouteTable table;
        addStatusRoutes(table);
        addHostRoutes(table);
        addImageRoutes(table);
        addCaptureRoutes(table);
        addDeviceCommandRoutes(table);
        addSessionQueryRoutes(table);
        addDownloadRoutes(table);
        addCaptureIndexRoutes(table);
        addElasticCleanupRoute(table);
        addUploadRoutes(table);
        return table;
    }();
    return routes;
}
