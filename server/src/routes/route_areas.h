#pragma once

// Each area of routes adds its rows to the server's table; all_routes.cpp
// calls them in turn.

#include "http/route_table.h"

void addStatusRoutes(RouteTable& routes);
void addHostRoutes(RouteTable& routes);
void addImageRoutes(RouteTable& routes);
void addCaptureRoutes(RouteTable& routes);
void addDeviceCommandRoutes(RouteTable& routes);
void addSessionQueryRoutes(RouteTable& routes);
void addDownloadRoutes(RouteTable& routes);
// "/addFile" and "/cleanup".
void addCaptureIndexRoutes(RouteTable& routes);
// "/cleanupElasticsearch".
void addElasticCleanupRoute(RouteTable& routes);
// POST "/analyzeCapture".
void addUploadRoutes(RouteTable& routes);
