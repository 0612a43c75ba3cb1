/*
 * Turns the JSON body of a capture request into devices, analyser settings and interfaces on a
 * ParsedRequest. parseCaptureRequest parses the text and hands each member that is present to its
 * own function, in a fixed order: devices, analyser, interfaces. An exception that leaves one of
 * them therefore also skips the members after it, while what was read before remains in the
 * request. The analyser and interface functions catch reading errors themselves; the device
 * function lets them through.
 */
#include "requests/capturerequestparser.h"

#include "core/printable_text.h"
#include "core/text_encoding.h"
#include "core/utils.h"
#include "devices/statsthread.h"
#include "peers/sentinel.h"
#include "requests/elasticaddress.h"
#include "requests/fieldreaders.h"
#include "requests/textwalks.h"
#include "status/jsonkeys.h"

#include <algorithm>
#include <stdexcept>

namespace {

using nlohmann::json;

// The library takes capture paths as UCS-2: a character that needs a
// surrogate pair cannot be passed on.
std::u16string captureFileName(const std::string& text) {
    std::u16string wide = utf8ToUtf16(text);
    // Units from D800 to DFFF occur only as halves of a pair: U+1F600 becomes D83D DE00 and is
    // refused, while U+00E9 is a single unit and passes.
    if (std::any_of(wide.begin(), wide.end(), [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; })) {
        throw std::range_error("bad conversion");
    }
    return wide;
}

// Fills one record from one array element. Keys missing or of the wrong type surface as
// exceptions, and nothing is caught here, so a half-filled record never reaches the request.
StatsThreadInfo readCaptureDevice(const json& element) {
    StatsThreadInfo device;
    readEnumField<JSONEnumDefinitions::DeviceType>(element, jsonkey::model, device.type);
    readStringField(element, jsonkey::friendly_name, device.friendly_name);
    macTextToBytes(getField(element, jsonkey::mac)->get<std::string>(), device.mac, ':');
    device.setCapturePath(captureFileName(getField(element, jsonkey::file_name)->get<std::string>()));
    readIntField(element, jsonkey::capture_time, device.dd_config.durationLimit);
    readIntField(element, jsonkey::max_nr_files, device.dd_config.fileCount);
    // The mode, file size limit and cache size are fixed here and not taken from the request.
    device.dd_config.mode = 0;  // disk dump
    device.dd_config.fileSizeLimit = 0;
    device.dd_config.cacheSize = 104857600;
    readStateField(element, jsonkey::loop_capture, device.dd_config.loop);
    readBoolField(element, jsonkey::keep_files, device.keep_files);
    // Must come after the MAC has been read. The lookup uses text rebuilt from the bytes, so the
    // spelling in the request plays no part in it.
    device.handle = StatsThread::get_device_handle(macToString(device.mac));
    return device;
}

// Writes field by field and may throw midway, so it must be given an object that can be thrown
// away. The three switches have to be JSON booleans: a number such as 1 is a type error.
void readAnalyzerSettings(const json& analyzer, Sentinel& settings) {
    settings.dns = getField(analyzer, jsonkey::dns)->get<bool>();
    settings.arp_stats = getField(analyzer, jsonkey::arp_stats)->get<bool>();
    settings.pkt_stats = getField(analyzer, jsonkey::pkt_stats)->get<bool>();
    settings.es_host = getField(analyzer, jsonkey::es_host)->get<std::string>();
    settings.es_port = getField(analyzer, jsonkey::es_port)->get<std::string>();
    settings.es_index = getField(analyzer, jsonkey::es_index)->get<std::string>();
    settings.es_type = getField(analyzer, jsonkey::es_type)->get<std::string>();
    settings.http_host = getField(analyzer, jsonkey::http_host)->get<std::string>();
    settings.http_port = getField(analyzer, jsonkey::http_port)->get<std::string>();
}

}  // namespace

void parseNerivoArray(ParsedRequest& request, const json& nerivos) {
    // Iterating an object gives its values in key order, null gives nothing.
    for (const json& element : nerivos) {
        const StatsThreadInfo device = readCaptureDevice(element);
        // Comes after the record is complete, so an element that is going to be dropped can still
        // raise an error first.
        if (isValidMac(macToString(device.mac))) {
            request.addDevice(device);
        }
    }
}

bool parseAnalyzer(ParsedRequest& request, const json& analyzer) {
    // A separate object collects the settings, so a failure at the ninth leaves nothing of the
    // first eight in the request.
    auto settings = std::make_unique<Sentinel>();
    try {
        readAnalyzerSettings(analyzer, *settings);
    } catch (const std::exception& error) {
        PARSER_LOG(LogError, "Exception parsing analyzer array: %s", printableText(error.what()).c_str());
        return false;
    }
    // Outside the catch: a refused address is the request's end, not a
    // request without analyser settings.
    checkElasticAddress(settings->es_host, settings->es_port);
    // Reached only with all settings read and the address accepted; replacing the pointer is the
    // first change made to the request.
    request.analyzer() = std::move(settings);
    return true;
}

bool parseInterfaceArray(ParsedRequest& request, const json& interfaces) {
    // The try block surrounds the whole loop: an element that throws also ends the reading of
    // those after it, whereas one that is skipped does not.
    try {
        for (const json& element : interfaces) {
            NetworkInterface interface;
            readStringField(element, jsonkey::name, interface.name, true);
            readIntField(element, jsonkey::id, interface.id, true);
            interface.mac = getField(element, jsonkey::mac)->get<std::string>();
            // Dropped without a log line, and before the name is looked at, so a bad MAC hides a
            // bad name.
            if (!isValidMac(interface.mac)) {
                continue;
            }
            // The name reaches the analyser's command line, where it could
            // name a file as well as an adapter.
            if (!interface.isValid()) {
                PARSER_LOG(LogWarning, "Interface [%s] is not a capture interface of this host: ignored",
                           printableText(interface.name).c_str());
                continue;
            }
            request.addInterface(interface);
        }
    } catch (const std::exception& error) {
        PARSER_LOG(LogError, "Exception parsing interface array: %s", printableText(error.what()).c_str());
        return false;
    }
    return true;
}

bool parseCaptureRequest(ParsedRequest& request, const std::string& body, bool requireTargets) {
    // Malformed text throws here, before the request has been touched.
    const json root = json::parse(body);
    // On a root that is not an object find gives end(), so a body of "[]" is read as a request
    // that names nothing.
    if (const auto nerivos = root.find(jsonkey::nerivos); nerivos != root.end()) {
        parseNerivoArray(request, *nerivos);
    }
    if (const auto analyzer = root.find(jsonkey::analyzer); analyzer != root.end()) {
        // The answer is not used: false has already been logged and the interfaces are still read.
        // RequestRefused, however, passes through and ends the parsing here.
        parseAnalyzer(request, *analyzer);
    }
    if (const auto interfaces = root.find(jsonkey::interfaces); interfaces != root.end()) {
        parseInterfaceArray(request, *interfaces);
    }
    if (!requireTargets) {
        return true;
    }
    // Looks at what the request now holds, not at what the body listed: if all its interfaces were
    // dropped and there is no device, the answer is true, just as for "{}". One accepted device
    // makes it false.
    return !request.hasDevices() && !request.hasInterfaces();
}
