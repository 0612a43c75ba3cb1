/*
 * Writes the "statistics" member of a device in one of two forms, chosen by the record's layout
 * number: per-port blocks or a list of counters. Each form exists twice, once filling a
 * nlohmann::json tree and once emitting text directly through IndentedJsonText. The two public
 * functions at the end create the member and pick the form; the helpers only fill it in. A change
 * to a key or value type in one variant has to be repeated in its twin, or the two outputs drift
 * apart.
 */
#include "status/statisticsjson.h"

#include "status/jsonkeys.h"

#include <string>

namespace {

// Layout number that selects data.v1; any other number is handled as the counters form and reads
// data.v2.
constexpr uint32_t kPerPortLayout = 1;

void writePortStatistics(nlohmann::json& port, const NerivoAPIPortStatistics& block) {
    // Drops whatever the element held before. Indexing a null value with a key turns it into an
    // object, whereas indexing a leftover string or number would throw.
    port = nullptr;
    port[jsonkey::less_than_64] = block.less_than_64;
    port[jsonkey::between_64_and_1518] = block.between_64_and_1518;
    port[jsonkey::more_than_1518] = block.more_than_1518;
    port[jsonkey::collision] = block.collision;
    port[jsonkey::crc_error] = block.crc_error;
    port[jsonkey::jabber] = block.jabber;
    port[jsonkey::bytes] = block.bytes;
    port[jsonkey::maximum_bytes] = block.maximum_bytes;
    port[jsonkey::total_valid] = block.total_valid;
    port[jsonkey::total_invalid] = block.total_invalid;
    port[jsonkey::hardware_dropped_packets] = block.hardware_dropped_packets;
}

void writePerPortForm(nlohmann::json& statistics, const NerivoAPIStatistics& record) {
    // Valid only for a record whose layout is kPerPortLayout; the caller checks this.
    const NerivoAPIStatisticsLayout1& perPort = record.data.v1;
    statistics[jsonkey::software_dropped_packets] = record.softwareDroppedPackets;
    statistics[jsonkey::date] = record.tickCount;
    // The durations are divided by 1000 to suit the keys in seconds: 5000 is written as 5.
    statistics[jsonkey::link_up_duration_s] = perPort.linkUpDuration / 1000;
    statistics[jsonkey::last_link_down_duration_s] = perPort.lastLinkDownDuration / 1000;
    statistics[jsonkey::bogus_bytes] = perPort.bogusBytes;
    statistics[jsonkey::total_packets] = perPort.totalPackets;
    // Indexing creates the missing port element as null and passes it by reference, so the block
    // is filled in place.
    writePortStatistics(statistics[jsonkey::port_a_statistics], perPort.portA);
    writePortStatistics(statistics[jsonkey::port_b_statistics], perPort.portB);
}

// The counters carry no durations and no per-port drop count; the dashboard
// still expects the keys.
void writeCountersForm(nlohmann::json& statistics, const NerivoAPIStatistics& record) {
    const NerivoAPIStatisticsLayout2& counters = record.data.v2;
    statistics[jsonkey::hardware_dropped_packets] = int64_t{0};
    // The tick count goes out as a string here but as a number in the per-port form; the text
    // variants keep the same difference.
    statistics[jsonkey::date] = std::to_string(record.tickCount);
    statistics[jsonkey::software_dropped_packets] = record.softwareDroppedPackets;
    statistics[jsonkey::link_up_duration_s] = "N/A";
    statistics[jsonkey::last_link_down_duration_s] = "N/A";
    statistics[jsonkey::bogus_bytes] = counters.bogusBytes;
    statistics[jsonkey::total_packets] = counters.totalPackets;
    // The whole array becomes a JSON array in index order.
    statistics[jsonkey::counters] = counters.counters;
}

// Text is emitted in call order, so the keys are written alphabetically by name, matching the
// sorted keys of nlohmann's default object type.
void writePortStatisticsText(IndentedJsonText& port, const NerivoAPIPortStatistics& block) {
    port.openObject();
    port.key(jsonkey::between_64_and_1518).number(block.between_64_and_1518);
    port.key(jsonkey::bytes).number(block.bytes);
    port.key(jsonkey::collision).number(block.collision);
    port.key(jsonkey::crc_error).number(block.crc_error);
    port.key(jsonkey::hardware_dropped_packets).number(block.hardware_dropped_packets);
    port.key(jsonkey::jabber).number(block.jabber);
    port.key(jsonkey::less_than_64).number(block.less_than_64);
    port.key(jsonkey::maximum_bytes).number(block.maximum_bytes);
    port.key(jsonkey::more_than_1518).number(block.more_than_1518);
    port.key(jsonkey::total_invalid).number(block.total_invalid);
    port.key(jsonkey::total_valid).number(block.total_valid);
    port.close();
}

// Adds members to an object the caller has already opened and will close.
void writePerPortFormText(IndentedJsonText& statistics, const NerivoAPIStatistics& record) {
    const NerivoAPIStatisticsLayout1& perPort = record.data.v1;
    statistics.key(jsonkey::bogus_bytes).number(perPort.bogusBytes);
    statistics.key(jsonkey::date).number(record.tickCount);
    statistics.key(jsonkey::last_link_down_duration_s).number(perPort.lastLinkDownDuration / 1000);
    statistics.key(jsonkey::link_up_duration_s).number(perPort.linkUpDuration / 1000);
    writePortStatisticsText(statistics.key(jsonkey::port_a_statistics), perPort.portA);
    writePortStatisticsText(statistics.key(jsonkey::port_b_statistics), perPort.portB);
    statistics.key(jsonkey::software_dropped_packets).number(record.softwareDroppedPackets);
    statistics.key(jsonkey::total_packets).number(perPort.totalPackets);
}

void writeCountersFormText(IndentedJsonText& statistics, const NerivoAPIStatistics& record) {
    const NerivoAPIStatisticsLayout2& counters = record.data.v2;
    statistics.key(jsonkey::bogus_bytes).number(counters.bogusBytes);
    statistics.key(jsonkey::counters).openArray();
    // Array elements take no key, so the numbers are written straight to the open array. The close
    // after the loop ends that array, not the statistics object.
    for (const uint64_t counter : counters.counters) {
        statistics.number(counter);
    }
    statistics.close();
    statistics.key(jsonkey::date).text(std::to_string(record.tickCount));
    statistics.key(jsonkey::hardware_dropped_packets).number(int64_t{0});
    statistics.key(jsonkey::last_link_down_duration_s).text("N/A");
    statistics.key(jsonkey::link_up_duration_s).text("N/A");
    statistics.key(jsonkey::software_dropped_packets).number(record.softwareDroppedPackets);
    statistics.key(jsonkey::total_packets).number(counters.totalPackets);
}

}  // namespace

void writeStatisticsText(IndentedJsonText& device, const StatsThreadInfo& info) {
    // This opening is paired with the close after the branch; the helpers must leave the nesting
    // as they found it.
    device.key(jsonkey::statistics).openObject();
    if (info.statistics.layout == kPerPortLayout) {
        writePerPortFormText(device, info.statistics);
    } else {
        writeCountersFormText(device, info.statistics);
    }
    device.close();
}

void writeStatistics(nlohmann::json& device, const StatsThreadInfo& info) {
    // The reference binds to the element inside device, not to a copy. Resetting it to null first
    // also removes keys of the other form, such as port blocks left behind when the layout changes
    // to counters.
    nlohmann::json& statistics = device[jsonkey::statistics] = nullptr;
    if (info.statistics.layout == kPerPortLayout) {
        writePerPortForm(statistics, info.statistics);
    } else {
        writeCountersForm(statistics, info.statistics);
    }
}
