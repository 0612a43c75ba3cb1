/*
 * Writes the JSON answers of the session's commands by hand. commandResultToJson settles which
 * device and interface lists to show and hands over to commandResultOverLists, which lets the
 * session fill in status and message and then appends the members in their fixed order. The
 * message has to be known before the document is begun, since it is the first member.
 * analyzerResultToJson shares only the head and needs no session.
 */
#include "session/commandresultjson.h"

#include "core/utils.h"
#include "devices/statsthread.h"
#include "peers/sentinel.h"
#include "session/ambrelsession.h"
#include "session/sessioncodes.h"
#include "status/devicestatusdocument.h"
#include "status/jsonkeys.h"
#include "status/jsonobjecttext.h"

namespace {

// Flags travel as the strings "1" and "0", not as JSON booleans.
std::string flagText(bool set) { return set ? "1" : "0"; }

std::string analyzerText(uint32_t code) { return Sentinel::resultText(static_cast<int32_t>(code)); }

// "general_message", "command" and "analyzer", which both documents open with.
JsonObjectText documentHead(const std::string& message, const std::string& command, bool analyzerErrors,
                            const std::string& analyzerMessage) {
    // The inner object is finished text and goes in raw; added as a string it would be quoted and
    // escaped.
    const std::string analyzer = JsonObjectText()
                                     .addString(jsonkey::errors, flagText(analyzerErrors))
                                     .addString(jsonkey::message, analyzerMessage)
                                     .text();
    JsonObjectText document;
    document.addString(jsonkey::general_message, message)
        .addString(jsonkey::command, command)
        .addRaw(jsonkey::analyzer, analyzer, " ");
    return document;
}

// No command hands over a code per interface, so each entry reports no errors.
std::string interfaceEntry(const NetworkInterface& interface) {
    return JsonObjectText()
        .addString(jsonkey::mac, interface.mac)
        .addString(jsonkey::name, interface.name)
        .addString(jsonkey::errors, "0")
        .addString(jsonkey::message, "No errors")
        .text();
}

// The code decides both the flag and the text: 0 gives "0", anything else "1".
std::string deviceEntry(const StatsThreadInfo& device, uint32_t code) {
    const std::string model = deviceModelText(device.type);
    const std::string mac = macToString(device.mac);
    // A device without a friendly name is shown by its model, so the name reads "<model> (<mac>)".
    // Both choices outlive the reference, so nothing is copied.
    const std::string& shownName = device.friendly_name.empty() ? model : device.friendly_name;
    return JsonObjectText()
        .addString(jsonkey::model, model)
        .addString(jsonkey::mac, mac)
        .addString(jsonkey::name, shownName + " (" + mac + ")")
        .addString(jsonkey::errors, flagText(code != 0))
        .addString(jsonkey::message, StatsThread::command_result_text(code))
        .text();
}

}  // namespace

// Each list is replaced on its own: given devices with no interfaces still show the session's
// interfaces. A caller that means "none" has to use commandResultOverLists.
CommandReply commandResultToJson(const AmbrelSession& session, CommandReply reply, uint32_t result,
                                 uint32_t analyzerCode, const std::vector<uint32_t>& deviceResults,
                                 const std::string& commandResult, const std::vector<StatsThreadInfo>& devices,
                                 const std::vector<NetworkInterface>& interfaces) {
    return commandResultOverLists(session, std::move(reply), result, analyzerCode, deviceResults, commandResult,
                                  devices.empty() ? session.devices() : devices,
                                  interfaces.empty() ? session.interfaces() : interfaces);
}

CommandReply commandResultOverLists(const AmbrelSession& session, CommandReply reply, uint32_t result,
                                    uint32_t analyzerCode, const std::vector<uint32_t>& deviceResults,
                                    const std::string& commandResult, const std::vector<StatsThreadInfo>& deviceList,
                                    const std::vector<NetworkInterface>& interfaceList) {
    // setResultMessage reads the result code and the command, so both must be in the reply before
    // it runs.
    reply.result_code = result;
    session.setResultMessage(reply);

    // A command the analyser took no part in reports no analyser error.
    const bool analyzerInvolved = analyzerCode != Sentinel::NotExecuted;
    // NotExecuted is shown as errors "0" with the text for Success; AlreadyRunning gives errors
    // "1" with its own text.
    JsonObjectText document =
        documentHead(reply.message, sessionCommandName(reply.command), analyzerInvolved && analyzerCode != 0,
                     analyzerText(analyzerInvolved ? analyzerCode : uint32_t{Sentinel::Success}));
    // Embedded raw, so the caller has to pass complete JSON; an empty text leaves the member out.
    if (!commandResult.empty()) {
        document.addRaw(jsonkey::command_result, commandResult);
    }

    std::vector<std::string> interfaceEntries;
    for (const NetworkInterface& interface : interfaceList) {
        interfaceEntries.push_back(interfaceEntry(interface));
    }
    document.addRaw(jsonkey::interfaces, jsonArrayText(interfaceEntries));

    std::vector<std::string> deviceEntries;
    // A start refused by a check passes no codes, so "nerivos" is [] even with three devices
    // selected. The equal lengths also keep the index within both lists.
    if (!deviceList.empty() && deviceResults.size() == deviceList.size()) {
        for (size_t i = 0; i < deviceList.size(); ++i) {
            deviceEntries.push_back(deviceEntry(deviceList[i], deviceResults[i]));
        }
    }
    document.addRaw(jsonkey::nerivos, jsonArrayText(deviceEntries));

    reply.json = document.text();
    return reply;
}

// The caller sets the errors flag itself; it is not derived from the code, and NotExecuted keeps
// its own text here.
std::string analyzerResultToJson(const std::string& message, const std::string& command, bool errors,
                                 uint32_t analyzerCode) {
    return documentHead(message, command, errors, analyzerText(analyzerCode))
        .addRaw(jsonkey::nerivos, "[]")
        .text();
}
