/*
 * Fills in a POST reply's text and status, overwriting both, from a session command's result or
 * from a refusal message.
 */
#include "routes/command_replies.h"

#include "peers/sentinel.h"
#include "session/commandresultjson.h"

void answerWith(PostReply& out, const CommandReply& reply) {
    out.text = reply.json;
    out.status = static_cast<int>(reply.http_status);
}

void refuseBadJson(PostReply& out, const std::string& message) {
    out.text = analyzerResultToJson(message, "Bad Json", true, Sentinel::NotExecuted);
    out.status = 400;
}
