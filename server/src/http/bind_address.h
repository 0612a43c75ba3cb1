#pragma once

// Where the daemon listens, from the configuration: every address, the
// configured host, or the address of the configured interface (written
// back into the configuration as the host, so the server's address and the
// local-client test see the address actually bound).

#include "host/host_adapters.h"

#include <optional>
#include <string>

// None: every address. Otherwise an IPv4 text. Logs the binding lines.
std::optional<std::string> chooseBindAddress();
// The same over a given adapter list instead of the host's.
std::optional<std::string> chooseBindAddress(const HostAdapterList& adapters);

// "host:port" of this server, as the analysis program and the dashboard's
// search are told.
std::string serverAddress();
std::string serverAddress(const HostAdapterList& adapters);
