#pragma once

// The capture request of "/startCapture" and of the upload analysis:
// {"nerivos": [device, ...], "analyzer": {...}, "interfaces": [interface, ...]},
// every member optional. An array member may also be an object, whose
// values are then taken in key order, or null, which names nothing.
//
// Errors of the document and of "nerivos" (missing or mistyped keys, an
// unknown model, a file name that is not UTF-8, a device that is not
// connected) leave parseCaptureRequest as they are; devices read before the
// error stay in the request. Errors inside "analyzer" and "interfaces" are
// logged and cost only that member, except an Elasticsearch address that
// could redirect the server's requests, which raises RequestRefused.

#include "requests/parsedrequest.h"

#include <nlohmann/json.hpp>

#include <string>

// requireTargets false: true whenever the document could be read.
// requireTargets true: true when it named neither a device nor an interface
// (there is nothing to capture), else false.
bool parseCaptureRequest(ParsedRequest& request, const std::string& body, bool requireTargets);

// One record per device with a MAC that is not all zero, each configured
// for a disk dump into its "file_name".
void parseNerivoArray(ParsedRequest& request, const nlohmann::json& nerivos);

// All nine settings or none: after an error the request keeps the settings
// it had and the answer is false. RequestRefused for an Elasticsearch
// address that is not a plain host and port.
bool parseAnalyzer(ParsedRequest& request, const nlohmann::json& analyzer);

// The interfaces with a valid MAC text whose name is a capture interface of
// this host; others are dropped, a foreign name with a log line. False
// after an error, keeping the interfaces read before it.
bool parseInterfaceArray(ParsedRequest& request, const nlohmann::json& interfaces);
