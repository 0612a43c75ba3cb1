/*
 * Turns a device's timing status into the "timing" member, once as a JSON value and once through a
 * text writer. Both writers first test the Timing capability bit and leave the device untouched
 * when it is clear. They read the same status fields and share the helpers that word the GPS fix
 * and format the deviation, so a new or changed member has to be edited in both. Values go out as
 * strings, numbers included; the one exception is the fix's boolean value.
 */
#include "status/timingjson.h"

#include "devices/jsonenumdefinitions.h"
#include "status/capabilitybits.h"
#include "status/jsonkeys.h"
#include "status/linkstatusjson.h"
#include "core/stringformat.h"

namespace {

void writeGpsTime(nlohmann::json& time, const NerivoAPITimingStatus& status) {
    // Null first drops whatever the member held; nlohmann::json then turns a null into an object
    // at the first key assigned.
    time = nullptr;
    time[jsonkey::hour] = std::to_string(status.hour);
    time[jsonkey::minute] = std::to_string(status.minute);
    time[jsonkey::second] = std::to_string(status.second);
    time[jsonkey::year] = std::to_string(status.year);
    time[jsonkey::month] = std::to_string(status.month);
    time[jsonkey::day] = std::to_string(status.day);
}

// Counterpart of writeGpsTime for the text writer. The keys run alphabetically here, the order in
// which nlohmann::json's default object keeps its members, so the two need not list them alike.
void writeGpsTimeText(IndentedJsonText& time, const NerivoAPITimingStatus& status) {
    time.openObject();
    time.key(jsonkey::day).text(std::to_string(status.day));
    time.key(jsonkey::hour).text(std::to_string(status.hour));
    time.key(jsonkey::minute).text(std::to_string(status.minute));
    time.key(jsonkey::month).text(std::to_string(status.month));
    time.key(jsonkey::second).text(std::to_string(status.second));
    time.key(jsonkey::year).text(std::to_string(status.year));
    time.close();
}

}  // namespace

void writeTimingText(IndentedJsonText& device, const StatsThreadInfo& info) {
    if (!(info.capabilities & capability::Timing)) {
        return;
    }
    const NerivoAPITimingStatus& status = info.timing_status;
    IndentedJsonText& timing = device.key(jsonkey::timing);
    timing.openObject();
    writeGpsTimeText(timing.key(jsonkey::current_gps_time), status);
    timing.key(jsonkey::deviation).text(stringFormat("%f", status.deviation));
    timing.key(jsonkey::external_pps).text(yesNoText(status.externalPps));
    // The next two keys belong to the fix object until close() ends it; a key moved across that
    // close() changes its parent.
    timing.key(jsonkey::fix).openObject();
    timing.key(jsonkey::text).text(gpsFixText(status.fix));
    timing.key(jsonkey::value).boolean(status.fix != 0);
    timing.close();
    timing.key(jsonkey::glonass_satellites).text(std::to_string(status.glonassSatellites));
    timing.key(jsonkey::gps_pps).text(yesNoText(status.gpsPps));
    timing.key(jsonkey::gps_satellites).text(std::to_string(status.gpsSatellites));
    timing.key(jsonkey::precision).text(std::to_string(status.precision));
    timing.key(jsonkey::time_source)
        .text(JSONEnumDefinitions::enumToText<JSONEnumDefinitions::TimeSource>(status.timeSource));
    timing.key(jsonkey::timestamp_sync).text(yesNoText(status.timestampSync));
    timing.key(jsonkey::used_satellites).text(std::to_string(status.usedSatellites));
    timing.close();
}

void writeTiming(nlohmann::json& device, const StatsThreadInfo& info) {
    if (!(info.capabilities & capability::Timing)) {
        return;
    }
    const NerivoAPITimingStatus& status = info.timing_status;
    nlohmann::json& timing = device[jsonkey::timing] = nullptr;
    writeTimingFix(timing, info);
    timing[jsonkey::used_satellites] = std::to_string(status.usedSatellites);
    timing[jsonkey::gps_satellites] = std::to_string(status.gpsSatellites);
    timing[jsonkey::glonass_satellites] = std::to_string(status.glonassSatellites);
    timing[jsonkey::gps_pps] = yesNoText(status.gpsPps);
    timing[jsonkey::external_pps] = yesNoText(status.externalPps);
    timing[jsonkey::timestamp_sync] = yesNoText(status.timestampSync);
    // "%f" gives six decimals, so a deviation of 0.5 reads "0.500000".
    timing[jsonkey::deviation] = stringFormat("%f", status.deviation);
    timing[jsonkey::precision] = std::to_string(status.precision);
    timing[jsonkey::time_source] = JSONEnumDefinitions::enumToText<JSONEnumDefinitions::TimeSource>(status.timeSource);
    writeGpsTime(timing[jsonkey::current_gps_time], status);
}

// Makes no capability check of its own; writeTiming has done that before it calls. The value is
// true for every code but 0, so an unlisted code such as 5 gives the text "Unknown" together with
// true.
void writeTimingFix(nlohmann::json& timing, const StatsThreadInfo& info) {
    const int32_t fix = info.timing_status.fix;
    timing[jsonkey::fix] = {{jsonkey::text, gpsFixText(fix)}, {jsonkey::value, fix != 0}};
}

std::string gpsFixText(int32_t fix) {
    switch (fix) {
    case 0: return "No Fix";
    case 1: return "2D Fix";
    case 2: return "3D Fix";
    default: return "Unknown";
    }
}
