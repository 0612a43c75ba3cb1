#pragma once

// The addresses of this machine, as texts the allowed-client entries take:
// each address of its interfaces, IPv4 and IPv6, and the whole network of
// a loopback interface (127.0.0.0/8 as lo carries it), every address of
// which is this machine too. Asks the platform afresh on every call, as
// addresses come and go; empty when it cannot list them.

#include <string>
#include <vector>

std::vector<std::string> ownAddressNetworks();
