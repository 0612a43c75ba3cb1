#pragma once

// Who may use the routes that change things (captures, files, devices):
// the local clients, the configured extra clients and the trusted
// Elasticsearch host. Routes that only read answer anyone.

#include <string>

// "localhost", "127.0.0.1" or the configured host.
bool isLocalClient(const std::string& clientAddress);
// The route changes things and so is kept to allowed clients.
bool isRestrictedRoute(const std::string& method, const std::string& url);
bool isAllowedClient(const std::string& clientAddress);

// The refusal text, sent with 403 before any body is read.
constexpr const char* kNotAllowedText = "Error : Not allowed from this address";
