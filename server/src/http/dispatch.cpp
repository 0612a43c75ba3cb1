/*
 * Finds the handler for a request's URL and turns its result, a missing route or a thrown
 * std::exception into a Response.
 */
#include "http/dispatch.h"

#include "http/replies.h"

#include <exception>

Response dispatchGet(const RouteTable& routes, const Request& request) {
    const GetHandler* handler = routes.findGet(request.url);
    if (handler == nullptr) {
        // The URL comes from the client and is echoed into HTML, hence the escaping.
        return replyHtml("Error : Unknown request " + escapeHtml(request.url), 404);
    }
    try {
        return (*handler)(request);
    } catch (const std::exception& error) {
        return replyHtml(escapeHtml(error.what()), 500);
    }
}

Response dispatchPost(const RouteTable& routes, const Request& request, RequestState& state) {
    PostReply reply;
    const PostHandler* handler = routes.findPost(request.url);
    if (handler == nullptr) {
        reply.text = "Error : Unknown request " + request.url;
        reply.status = 400;
        return replyText(reply.text, reply.status);
    }
    try {
        (*handler)(request, state, reply);
    } catch (const std::exception& error) {
        // The handler may have filled the reply before it threw, so text and status are both
        // replaced.
        reply.text = error.what();
        reply.status = 500;
    }
    return replyText(reply.text, reply.status);
}
