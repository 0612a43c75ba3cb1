#pragma once

// The reply forms every route answers with. None sets a content type: the
// bodies go out with the daemon's default headers only.

#include "http/response.h"

#include <string>

// The text up to its first NUL byte. An empty text or a status below 1 is
// sent as "Sorry! Internal Server Error. Please retry later" with 500.
Response replyText(std::string text, int status);
// The text between "<html><body>" and "</body></html>", as it is: callers
// escape outside text with escapeHtml first.
Response replyHtml(const std::string& text, int status);
// The styled error page (title and message as markup), sent as replyHtml.
Response replyErrorPage(const std::string& title, const std::string& message, int status);
// "&", "<", ">" and '"' as character references.
std::string escapeHtml(const std::string& text);
