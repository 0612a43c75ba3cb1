#pragma once

// What the session's documents say about the analyser: the text of a result
// code, whether it runs, and the Elasticsearch instance of its settings.

#include <cstdint>
#include <string>

class Sentinel;

// The code a command reports when the analyser took no part in it.
inline constexpr uint32_t kAnalyzerNotInvolved = 6;

std::string analyzerResultText(uint32_t code);
bool analyzerRunning();
// "host:port" of the settings; "" without settings.
std::string elasticsearchAddress(const Sentinel* settings);
