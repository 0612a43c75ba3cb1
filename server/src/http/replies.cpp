/*
 * Builds the in-memory replies: plain text, a bare HTML page and a styled error page, each a
 * Response with its body and status filled in. The error page passes through the HTML form, and
 * callers escape outside text beforehand, since neither HTML form does so itself.
 */
#include "http/replies.h"

#include <cstring>

Response replyText(std::string text, int status) {
    // The cut has to come before the check for empty text: "ok", NUL, "rest" goes out as "ok",
    // while a text starting with NUL becomes empty and so turns into the 500 reply.
    text.resize(std::strlen(text.c_str()));
    if (text.empty() || status < 1) {
        text = "Sorry! Internal Server Error. Please retry later";
        status = 500;
    }
    Response response;
    response.status = static_cast<unsigned>(status);
    response.body = std::move(text);
    return response;
}

Response replyHtml(const std::string& text, int status) {
    Response response;
    response.status = static_cast<unsigned>(status);
    response.body = "<html><body>" + text + "</body></html>";
    return response;
}

Response replyErrorPage(const std::string& title, const std::string& message, int status) {
    const std::string page =
        "<html><head><style>body {margin: 5em;font-family: \"Roboto\", \"Helvetica Neue\", Helvetica, Arial, "
        "sans-serif;font-weight: 400;line-height: 1.1;color: #52545c;background: linear-gradient(-60deg, #f7f8fa, "
        "#f5f6f9 70%, #f7f8fa 98%);}a {cursor: pointer;color: #61c2f2;text-decoration: underline;}</style></head>"
        "<body><h1 style=\"color:#005f9d;\">Ambrel</h1><h2>" +
        title + "</h2><p>" + message +
        "</p><a href=\"https://support.halvorn.com/\" target=\"_blank\">Get Support</a></body></html>";
    return replyHtml(page, status);
}

std::string escapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Reads the source and appends to a separate string, so an ampersand added by one replacement
    // is never escaped again.
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
