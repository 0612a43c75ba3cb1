/*
 * Gives each JSON member name one compile-time constant whose text equals its identifier. The tree
 * writers use the constants as subscripts of a nlohmann::json object, which sorts its members by
 * itself. The text writers pass them to IndentedJsonText::key, which copies the name unescaped and
 * leaves the order to the caller. A changed spelling can therefore move a member to another place
 * in the sorted order, and the calls of the text writers have to move with it. The groups below
 * follow the documents' parts, not the order of output.
 */
#pragma once

// The member names of the server's JSON documents. The writers of the device
// status document and the parsers of device requests read and write the same
// settings, so both name them through these constants and a renamed key
// cannot drift apart between the two directions.

namespace jsonkey {

// Top level of the device status document.
inline constexpr char definitions[] = "definitions";
// Also the name of the device array inside each entry of the sessions document, so a new spelling
// changes more than the top level.
inline constexpr char devices[] = "devices";
inline constexpr char nerivo_api_time_source[] = "nerivo_api_time_source";
inline constexpr char nerivo_api_timestamp_moment[] = "nerivo_api_timestamp_moment";
inline constexpr char pps_compensation_range[] = "pps_compensation_range";
// In byte order "max" comes before "min", the reverse of the order here; a text writer that gives
// both has to start with max.
inline constexpr char min[] = "min";
inline constexpr char max[] = "max";

// A device and its identity; "id", "mac" and "name" also name a host interface.
inline constexpr char device_features[] = "device_features";
inline constexpr char friendly_name[] = "friendly_name";
inline constexpr char information[] = "information";
inline constexpr char usb[] = "usb";
// Sorts before "port_status", so a text writer that gives a device both members calls
// writeLinkStatusText before writePortStatusText. The member is absent when the record holds
// neither RJ45 nor SFP link state.
inline constexpr char link_status[] = "link_status";
inline constexpr char mac[] = "mac";
inline constexpr char model[] = "model";
inline constexpr char model_id[] = "model_id";
inline constexpr char name[] = "name";
inline constexpr char id[] = "id";
inline constexpr char port_control[] = "port_control";
// Absent for a device without the RJ45 PHY capability bit, so a reader has to accept a device
// object that lacks it.
inline constexpr char port_status[] = "port_status";
inline constexpr char statistics[] = "statistics";
inline constexpr char timing[] = "timing";
inline constexpr char versions[] = "versions";

// "device_features".
inline constexpr char enable_timestamps_in_live_capture[] = "enable_timestamps_in_live_capture";
inline constexpr char keep_crc32[] = "keep_crc32";
inline constexpr char transmit_crc_errors[] = "transmit_crc_errors";
inline constexpr char package_slicing[] = "package_slicing";
inline constexpr char disable_port_a[] = "disable_port_a";
inline constexpr char disable_port_b[] = "disable_port_b";
inline constexpr char force_pps_generation[] = "force_pps_generation";
inline constexpr char time_init_source[] = "time_init_source";
inline constexpr char wait_for_sync[] = "wait_for_sync";
inline constexpr char pps_output[] = "pps_output";
inline constexpr char pps_compensation[] = "pps_compensation";
inline constexpr char port_a_timestamp_moment[] = "port_a_timestamp_moment";
inline constexpr char port_b_timestamp_moment[] = "port_b_timestamp_moment";
inline constexpr char statistics_only[] = "statistics_only";
inline constexpr char slicing_length[] = "slicing_length";
inline constexpr char hw_firmware_id[] = "hw_firmware_id";
inline constexpr char firmware_modes[] = "firmware_modes";

// "port_control" and its two port objects.
inline constexpr char span[] = "span";
inline constexpr char loopback[] = "loopback";
// Besides the port objects, these two name the sides of an SFP row: inside "values" for numbers,
// texts and flag lists, and inside each threshold object of a diagnostic row.
inline constexpr char port_a[] = "port_a";
inline constexpr char port_b[] = "port_b";
inline constexpr char auto_negotiation[] = "auto_negotiation";
// A C++ identifier cannot begin with a digit, hence the underscore, which is part of the JSON name
// as well. The five names stand in ascending byte order already: "_1000tx_fd" comes before
// "_100tx_fd" because '0' sorts before 't' at the fifth character.
inline constexpr char _1000tx_fd[] = "_1000tx_fd";
inline constexpr char _100tx_fd[] = "_100tx_fd";
inline constexpr char _100tx_hd[] = "_100tx_hd";
inline constexpr char _10tx_fd[] = "_10tx_fd";
inline constexpr char _10tx_hd[] = "_10tx_hd";
inline constexpr char asymmetric_pause[] = "asymmetric_pause";
inline constexpr char symmetric_pause[] = "symmetric_pause";
inline constexpr char master[] = "master";
inline constexpr char force_master_slave[] = "force_master_slave";

// "link_status" and the rows of "port_status".
inline constexpr char device_link_status[] = "device_link_status";
inline constexpr char rj45_ports_status[] = "rj45_ports_status";
inline constexpr char sfp_ports_status[] = "sfp_ports_status";
// Written as a JSON string, not as a number: a count of 2 appears as "2". A reader that expects a
// number would fail on it.
inline constexpr char ports_count[] = "ports_count";
inline constexpr char rj45_port_a_status[] = "rj45_port_a_status";
inline constexpr char rj45_port_b_status[] = "rj45_port_b_status";
// The port link objects carry mode, speed and duplex as texts. Sorted, they run duplex, mode,
// speed, and the text writer has to follow that order instead of this one.
inline constexpr char mode[] = "mode";
inline constexpr char speed[] = "speed";
inline constexpr char duplex[] = "duplex";
// In a row of "port_status" the sorted order is label, type, value_a, value_b. The type text
// groups the rows, such as "Fault Status", and the label tells them apart within the group.
inline constexpr char type[] = "type";
inline constexpr char label[] = "label";
inline constexpr char value_a[] = "value_a";
inline constexpr char value_b[] = "value_b";

// "statistics".
inline constexpr char date[] = "date";
inline constexpr char software_dropped_packets[] = "software_dropped_packets";
inline constexpr char link_up_duration_s[] = "link_up_duration_s";
inline constexpr char last_link_down_duration_s[] = "last_link_down_duration_s";
inline constexpr char bogus_bytes[] = "bogus_bytes";
inline constexpr char total_packets[] = "total_packets";
inline constexpr char port_a_statistics[] = "port_a_statistics";
inline constexpr char port_b_statistics[] = "port_b_statistics";
inline constexpr char counters[] = "counters";
inline constexpr char less_than_64[] = "less_than_64";
inline constexpr char between_64_and_1518[] = "between_64_and_1518";
inline constexpr char more_than_1518[] = "more_than_1518";
inline constexpr char collision[] = "collision";
inline constexpr char crc_error[] = "crc_error";
inline constexpr char jabber[] = "jabber";
inline constexpr char bytes[] = "bytes";
inline constexpr char maximum_bytes[] = "maximum_bytes";
inline constexpr char total_valid[] = "total_valid";
inline constexpr char total_invalid[] = "total_invalid";
inline constexpr char hardware_dropped_packets[] = "hardware_dropped_packets";

// "timing".
inline constexpr char fix[] = "fix";
inline constexpr char text[] = "text";
// Also holds the current reading in an SFP diagnostic row, as an object with label, port_a and
// port_b and not as a bare number.
inline constexpr char value[] = "value";
inline constexpr char used_satellites[] = "used_satellites";
inline constexpr char gps_satellites[] = "gps_satellites";
inline constexpr char glonass_satellites[] = "glonass_satellites";
inline constexpr char gps_pps[] = "gps_pps";
inline constexpr char external_pps[] = "external_pps";
inline constexpr char timestamp_sync[] = "timestamp_sync";
inline constexpr char deviation[] = "deviation";
inline constexpr char precision[] = "precision";
inline constexpr char time_source[] = "time_source";
inline constexpr char current_gps_time[] = "current_gps_time";
inline constexpr char hour[] = "hour";
inline constexpr char minute[] = "minute";
inline constexpr char second[] = "second";
inline constexpr char year[] = "year";
inline constexpr char month[] = "month";
inline constexpr char day[] = "day";

// "versions".
inline constexpr char device_version[] = "device_version";
inline constexpr char sw_firmware_version[] = "sw_firmware_version";
inline constexpr char hw_firmware_version[] = "hw_firmware_version";

// The rows of "sfp_ports_status" ("label", "value", "port_a" and "port_b" as above).
inline constexpr char section[] = "section";
inline constexpr char category[] = "category";
// One letter away from "value", and the two stand for different row shapes: value, text and flag
// rows carry "values", while diagnostic rows carry "value" next to the four thresholds.
inline constexpr char values[] = "values";
// The four thresholds are not in sorted order here. In the output the two high ones come first,
// then "label", then the two low ones.
inline constexpr char low_alarm[] = "low_alarm";
inline constexpr char low_warning[] = "low_warning";
inline constexpr char high_warning[] = "high_warning";
inline constexpr char high_alarm[] = "high_alarm";
// Only the diagnostic rows have this member. It sorts between "section" and "value", so the text
// writer gives it just before the current reading.
inline constexpr char unit[] = "unit";

// The result and list documents ("mac", "name", "devices", "model",
// "information", "sw_firmware_version" and "hw_firmware_version" as above).
inline constexpr char available[] = "available";
inline constexpr char is_running[] = "is_running";
inline constexpr char high_cache_usage[] = "high_cache_usage";
inline constexpr char used_cache[] = "used_cache";
inline constexpr char bytes_written[] = "bytes_written";
inline constexpr char bytes_dropped[] = "bytes_dropped";
inline constexpr char error_status[] = "error_status";
inline constexpr char max_cache_size[] = "max_cache_size";
inline constexpr char files_written[] = "files_written";
inline constexpr char device[] = "device";
inline constexpr char start_success[] = "start_success";
inline constexpr char update_in_progress[] = "update_in_progress";
inline constexpr char update_progress[] = "update_progress";
inline constexpr char update_success[] = "update_success";
inline constexpr char firmwares[] = "firmwares";
inline constexpr char firmware_name[] = "firmware_name";
inline constexpr char types[] = "types";
// The single member of the sessions document. Each entry takes the names from uuid to running,
// plus "devices" and "interfaces".
inline constexpr char sessions[] = "sessions";
inline constexpr char uuid[] = "uuid";
inline constexpr char timezone[] = "timezone";
inline constexpr char start_ts[] = "start_ts";
inline constexpr char end_ts[] = "end_ts";
inline constexpr char user_name[] = "user_name";
inline constexpr char user_permissions[] = "user_permissions";
// A JSON boolean in a session entry, made from an integer that counts as true when it is not zero.
// "is_running" is a separate member name, so the two cannot stand in for each other.
inline constexpr char running[] = "running";
inline constexpr char interfaces[] = "interfaces";
inline constexpr char message[] = "message";
inline constexpr char success[] = "success";
inline constexpr char restart_nerivo[] = "restart_nerivo";
inline constexpr char restore_device[] = "restore_device";
inline constexpr char save_nerivo[] = "save_nerivo";
inline constexpr char set_device_time[] = "set_device_time";

// The session's command-result and status documents.
inline constexpr char general_message[] = "general_message";
inline constexpr char command[] = "command";
inline constexpr char analyzer[] = "analyzer";
// "error" and "errors" are two members. As a prefix, the shorter name sorts first if a text writer
// gives both.
inline constexpr char errors[] = "errors";
inline constexpr char error[] = "error";
inline constexpr char command_result[] = "command_result";
inline constexpr char nerivos[] = "nerivos";
inline constexpr char capturing[] = "capturing";
inline constexpr char capture_statistics[] = "capture_statistics";
inline constexpr char firmware_updates[] = "firmware_updates";

// Members that only request documents carry ("device" and "firmware_name"
// as above).
inline constexpr char timing_source[] = "timing_source";
inline constexpr char firmware[] = "firmware";
inline constexpr char target[] = "target";

// The capture request ("nerivos", "analyzer" and "interfaces" as above).
inline constexpr char file_name[] = "file_name";
inline constexpr char capture_time[] = "capture_time";
inline constexpr char max_nr_files[] = "max_nr_files";
inline constexpr char loop_capture[] = "loop_capture";
inline constexpr char keep_files[] = "keep_files";
inline constexpr char dns[] = "dns";
inline constexpr char arp_stats[] = "arp_stats";
inline constexpr char pkt_stats[] = "pkt_stats";
inline constexpr char es_host[] = "es_host";
inline constexpr char es_port[] = "es_port";
inline constexpr char es_index[] = "es_index";
inline constexpr char es_type[] = "es_type";
inline constexpr char http_host[] = "http_host";
inline constexpr char http_port[] = "http_port";

}  // namespace jsonkey
