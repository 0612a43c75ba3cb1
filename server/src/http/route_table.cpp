/*
 * Keeps the GET and POST rows in the order they were added and finds a handler by linear search,
 * so the first of two equal rows wins. The lookups return pointers into the row vectors; adding a
 * row may move the rows, so all rows must be in place before a found handler is used.
 */
#include "http/route_table.h"

void RouteTable::addGet(std::string url, GetHandler handler) {
    getRows_.push_back({std::move(url), false, std::move(handler)});
}

void RouteTable::addGetContaining(std::string fragment, GetHandler handler) {
    getRows_.push_back({std::move(fragment), true, std::move(handler)});
}

void RouteTable::addPost(std::string url, PostHandler handler) {
    postRows_.push_back({std::move(url), std::move(handler)});
}

const GetHandler* RouteTable::findGet(const std::string& url) const {
    for (const GetRow& row : getRows_) {
        if (!row.containing && row.match == url) {
            return &row.handler;
        }
    }
    // A second pass, so that an exact row wins even over a containing row added before it.
    for (const GetRow& row : getRows_) {
        if (row.containing && url.find(row.match) != std::string::npos) {
            return &row.handler;
        }
    }
    return nullptr;
}

const PostHandler* RouteTable::findPost(const std::string& url) const {
    for (const PostRow& row : postRows_) {
        if (row.url == url) {
            return &row.handler;
        }
    }
    return nullptr;
}
