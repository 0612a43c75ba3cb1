#pragma once

// How the session and device routes answer: a session command's reply as it
// is, or the "Bad Json" refusal of a request that never reached the session.

#include "http/route_table.h"
#include "session/commandreply.h"

#include <string>

// The reply's JSON text with its HTTP status.
void answerWith(PostReply& out, const CommandReply& reply);

// 400 with the analyser document carrying message, the command "Bad Json"
// and the error flag.
void refuseBadJson(PostReply& out, const std::string& message);

inline constexpr char kBadJsonMessage[] = "Bad Json document for the given request";
inline constexpr char kBadJsonParseErrorMessage[] = "Bad Json document (Parse Error) for the given request";
