#pragma once

// The two dispatchers: pick the route for a complete request and answer
// what no route answers. A handler's std::exception becomes a 500 here:
// an HTML page for GET, the plain text for POST.

#include "http/request.h"
#include "http/request_state.h"
#include "http/response.h"
#include "http/route_table.h"

Response dispatchGet(const RouteTable& routes, const Request& request);
Response dispatchPost(const RouteTable& routes, const Request& request, RequestState& state);
