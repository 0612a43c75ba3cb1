#pragma once

// The command-result document every session command answers with, and the
// shorter analyser document the routes refuse a request with. Both are
// written by hand: fixed member order, no white space except the one blank
// after "analyzer":, embedded documents as their writers laid them out.

#include "devices/statsthreadinfo.h"
#include "host/networkinterface.h"
#include "session/commandreply.h"

#include <cstdint>
#include <string>
#include <vector>

class AmbrelSession;

// Sets the reply's result code, its HTTP status and message (by the
// session's table of outcomes) and its JSON text. Empty device and interface
// lists stand for the session's own. "nerivos" lists the devices only when
// deviceResults holds one code per device. commandResult, when not empty, is
// embedded as it is.
CommandReply commandResultToJson(const AmbrelSession& session, CommandReply reply, uint32_t result,
                                 uint32_t analyzerCode, const std::vector<uint32_t>& deviceResults,
                                 const std::string& commandResult, const std::vector<StatsThreadInfo>& devices,
                                 const std::vector<NetworkInterface>& interfaces);

// The same over exactly these device and interface lists, empty ones too.
CommandReply commandResultOverLists(const AmbrelSession& session, CommandReply reply, uint32_t result,
                                    uint32_t analyzerCode, const std::vector<uint32_t>& deviceResults,
                                    const std::string& commandResult, const std::vector<StatsThreadInfo>& devices,
                                    const std::vector<NetworkInterface>& interfaces);

// {"general_message","command","analyzer": {"errors","message"},"nerivos":[]}
std::string analyzerResultToJson(const std::string& message, const std::string& command, bool errors,
                                 uint32_t analyzerCode);
