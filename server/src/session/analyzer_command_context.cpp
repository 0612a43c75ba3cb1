/*
 * Reads the configured program, this server's address and the capture folder afresh at each call,
 * in member order.
 */
#include "session/analyzer_command_context.h"

#include "core/configuration.h"
#include "http/bind_address.h"

AnalyzerCommandContext AnalyzerCommandContext::fromConfiguration() {
    const Configuration& configuration = Configuration::instance();
    return {configuration.getSentinelProgram(), ::serverAddress(), configuration.getCapturePath()};
}
