/*
 * Builds the session list as a JSON tree, one object per record in the order given, and lets
 * documentText turn it into text. An empty input still gives a "sessions" array.
 */
#include "status/sessionsjson.h"

#include "status/devicestatusdocument.h"
#include "status/jsonkeys.h"

std::string sessionsToJson(const std::vector<SessionRecord>& sessions) {
    nlohmann::json document = nlohmann::json::object();
    nlohmann::json& list = document[jsonkey::sessions] = nlohmann::json::array();
    for (const SessionRecord& session : sessions) {
        nlohmann::json entry = nlohmann::json::object();
        entry[jsonkey::uuid] = session.uuid;
        entry[jsonkey::timezone] = session.timezone;
        entry[jsonkey::start_ts] = session.start_ts;
        entry[jsonkey::end_ts] = session.end_ts;
        entry[jsonkey::user_name] = session.user_name;
        entry[jsonkey::user_permissions] = session.user_permissions;
        entry[jsonkey::running] = session.running != 0;
        // The assignment yields a reference to the new member, so the helper fills the array in
        // place. Starting from an array rather than null keeps the type fixed before anything is
        // appended.
        appendDeviceIdentities(entry[jsonkey::devices] = nlohmann::json::array(), session.devices);
        appendInterfaces(entry[jsonkey::interfaces] = nlohmann::json::array(), session.interfaces);
        list.push_back(std::move(entry));
    }
    return documentText(document);
}
