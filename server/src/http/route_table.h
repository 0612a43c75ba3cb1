#pragma once

// Which URL reaches which handler. Each area of routes (status, host,
// images, and later devices, session, downloads, uploads, clean-up) adds
// its rows in its own file under routes/; routes/all_routes.cpp lists the
// areas.

#include "http/request.h"
#include "http/request_state.h"
#include "http/response.h"

#include <functional>
#include <string>
#include <vector>

// A GET handler builds the whole reply.
using GetHandler = std::function<Response(const Request&)>;

// A POST handler fills the reply text and may change the status (200 when it
// does not); the dispatcher sends them as a text reply.
struct PostReply {
    std::string text;
    int status = 200;
};
using PostHandler = std::function<void(const Request&, RequestState&, PostReply&)>;

class RouteTable {
public:
    void addGet(std::string url, GetHandler handler);
    // Rows that take every URL containing fragment; looked at, in the order
    // added, after the exact rows.
    void addGetContaining(std::string fragment, GetHandler handler);
    void addPost(std::string url, PostHandler handler);

    // Null when no row takes the URL.
    const GetHandler* findGet(const std::string& url) const;
    const PostHandler* findPost(const std::string& url) const;

private:
    struct GetRow {
        std::string match;
        bool containing;
        GetHandler handler;
    };
    struct PostRow {
        std::string url;
        PostHandler handler;
    };
    std::vector<GetRow> getRows_;
    std::vector<PostRow> postRows_;
};

// The server's routes, built once on first use.
const RouteTable& serverRoutes();
