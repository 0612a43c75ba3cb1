#include "session/analyzer_command_context.h"

#include "core/configuration.h"
#include "host/networkinterface.h"

#include <cstdlib>

AnalyzerCommandContext AnalyzerCommandContext::fromConfiguration() {
    const char* program = std::getenv("CORVANE_SENTINEL");
    AnalyzerCommandContext context;
    context.program = program && *program ? program : "/opt/halvorn/ambrel/sentinel/sentinel";
    context.serverAddress = getLocalAddress() + ":8081";
    context.capturePath = Configuration::instance().getCapturePath();
    return context;
}
