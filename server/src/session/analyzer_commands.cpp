// The analysis program's two command lines, built from the session's
// selection. Values from a request or the manager's settings store that
// could end their token early or split a ';'-separated one are refused
// rather than mended: the command is then empty and never launched.

#include "session/ambrelsession.h"

#include "core/utils.h"
#include "peers/command_line.h"
#include "peers/elasticsearch.h"
#include "peers/sentinel.h"

#include <optional>

namespace {

constexpr const char* kQuoteBreakers = "\"\r\n";
constexpr const char* kFieldBreakers = "\"\r\n;";

bool accepted(const std::string& value, const char* refused) {
    return value.find_first_of(refused) == std::string::npos;
}

// Tokens joined by single blanks.
class CommandLine {
public:
    CommandLine& add(const std::string& token) {
        if (!text_.empty()) {
            text_ += ' ';
        }
        text_ += token;
        return *this;
    }
    CommandLine& addQuoted(const std::string& value) { return add(quoteArgument(value)); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// "es;<type>;<index>;<bulk address>;"; none when a value is refused.
std::optional<std::string> dumpFlowsValue(const Sentinel& settings) {
    for (const std::string* value : {&settings.es_host, &settings.es_port, &settings.es_index, &settings.es_type}) {
        if (!accepted(*value, kFieldBreakers)) {
            return std::nullopt;
        }
    }
    return "es;" + settings.es_type + ";" + settings.es_index + ";" +
           elasticBulkUrl(settings.es_host, settings.es_port) + ";";
}

// "<name>;<dated folder>;<duration>;<file count>;<keep>"; none when the name
// is refused.
std::optional<std::string> deviceValue(const StatsThreadInfo& device, const std::string& capturePath) {
    if (!accepted(device.friendly_name, kFieldBreakers)) {
        return std::nullopt;
    }
    return device.friendly_name + ";" + makeDatedFolderPath(capturePath, device.friendly_name) + ";" +
           std::to_string(device.dd_config.durationLimit) + ";" +
           std::to_string(static_cast<int32_t>(device.dd_config.fileCount)) + ";" + (device.keep_files ? "1" : "0");
}

// The analyser may index the files it reads only when they stay: every
// device keeps its files and none overwrites them in a loop.
bool filesStay(const std::vector<StatsThreadInfo>& devices) {
    for (const StatsThreadInfo& device : devices) {
        if (!device.keep_files || device.dd_config.loop == 1) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string AmbrelSession::buildCaptureCommand() const {
    return buildCaptureCommand(AnalyzerCommandContext::fromConfiguration());
}

std::string AmbrelSession::buildCaptureCommand(const AnalyzerCommandContext& context) const {
    if (!sentinel_ || (devices_.empty() && interfaces_.empty())) {
        return "";
    }
    const Sentinel& settings = *sentinel_;
    CommandLine command;
    command.addQuoted(context.program).add("/c");
    for (const NetworkInterface& interface : interfaces_) {
        if (!accepted(interface.name, kQuoteBreakers)) {
            return "";
        }
        command.add("--interface").addQuoted(interface.name);
    }
    for (const StatsThreadInfo& device : devices_) {
        std::optional<std::string> value = deviceValue(device, context.capturePath);
        if (!value) {
            return "";
        }
        command.add("-P").addQuoted(*value);
    }
    std::optional<std::string> dumpFlows = dumpFlowsValue(settings);
    if (!dumpFlows) {
        return "";
    }
    command.add("--dump-flows").addQuoted(*dumpFlows);
    if (filesStay(devices_)) {
        command.add("--http-nerivo-index").add(context.serverAddress);
    }
    command.add("--dns-mode").add(settings.dns ? "1" : "3");
    if (settings.arp_stats) {
        command.add("--arp-es");
    }
    if (settings.pkt_stats) {
        command.add("--pkt-stats-es");
    }
    return command.text();
}

std::string AmbrelSession::buildAnalysisCommand() const {
    return buildAnalysisCommand(AnalyzerCommandContext::fromConfiguration());
}

std::string AmbrelSession::buildAnalysisCommand(const AnalyzerCommandContext& context) const {
    if (!sentinel_ || capture_file_.empty() || !accepted(capture_file_, kQuoteBreakers)) {
        return "";
    }
    std::optional<std::string> dumpFlows = dumpFlowsValue(*sentinel_);
    if (!dumpFlows) {
        return "";
    }
    CommandLine command;
    command.addQuoted(context.program).add("/c");
    command.add("--interface").addQuoted(capture_file_);
    command.add("--dump-flows").addQuoted(*dumpFlows);
    command.add("--http-nerivo-index").add(context.serverAddress);
    command.add("--shutdown-when-done");
    command.add("--dns-mode").add("1");
    command.add("--arp-es").add("--pkt-stats-es");
    command.add("--daemon");
    return command.text();
}
