#pragma once

// What the analysis program's command lines take from the server's run
// settings rather than from the session's selection.

#include <string>

struct AnalyzerCommandContext {
    // The configured program, this server's "host:port" and the capture
    // folder.
    static AnalyzerCommandContext fromConfiguration();

    std::string program;
    std::string serverAddress;
    std::string capturePath;
};
