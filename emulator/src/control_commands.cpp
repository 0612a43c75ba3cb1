/*
 * Carries out the control channel's JSON commands against the shared emulator state.
 * runControlCommand checks the command's shape, finds its handler by name in a fixed table and
 * runs it; handlers report bad input by throwing, and the runner turns the exception into an error
 * answer. Handlers that change or describe one device go through withDevice, which holds the
 * devices mutex for the whole change. Faults, events and the request log are reached through their
 * own objects in the state, without that mutex being taken here.
 */
#include "control_commands.h"

#include "platform/control_device_protocol.h"
#include "platform/text_encoding.h"

#include <functional>
#include <map>
#include <stdexcept>

namespace nerivo::emulator {

namespace {

using Json = nlohmann::json;
using Command = std::function<Json(EmulatorState&, const Json&)>;

// For commands that make no sense without a device. "add" and "fault" read the id themselves,
// because there a missing id is allowed and becomes 0.
uint32_t deviceIdOf(const Json& command) {
    if (!command.contains("id")) {
        throw std::invalid_argument("missing \"id\"");
    }
    return static_cast<uint32_t>(jsonNumber(command.at("id")));
}

// Runs `change` on the device under the devices mutex.
Json withDevice(EmulatorState& state, const Json& command, const std::function<void(VirtualDevice&)>& change) {
    // Read before the lock, so that a command without an id fails without touching the mutex.
    uint32_t id = deviceIdOf(command);
    // Held until the function returns, which keeps the device pointer valid while `change` runs.
    // The mutex is not recursive: `change` must not lock it again, directly or through a call.
    std::lock_guard<std::mutex> lock(state.devicesMutex());
    VirtualDevice* device = state.findDevice(id);
    if (!device) {
        throw std::invalid_argument("no device " + std::to_string(id));
    }
    // An exception from `change` skips the ok answer, releases the lock and reaches
    // runControlCommand, which reports it.
    change(*device);
    return {{"ok", true}};
}

// Built on the first call, which the language makes safe between threads, and constant from then
// on, so lookups need no lock.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"ping", [](EmulatorState&, const Json&) { return Json{{"ok", true}}; }},
        {"list",
         [](EmulatorState& state, const Json&) {
             Json devices = Json::array();
             for (uint32_t id : state.deviceIds()) {
                 std::lock_guard<std::mutex> lock(state.devicesMutex());
                 // The lock is taken anew for each id, so a device can be unplugged after its id
                 // was listed. It is then left out of the answer instead of failing the command.
                 if (const VirtualDevice* device = state.findDevice(id)) {
                     devices.push_back(describeDevice(*device));
                 }
             }
             return Json{{"ok", true}, {"devices", devices}};
         }},
        {"add",
         [](EmulatorState& state, const Json& command) {
             // Numbers go through contains and jsonNumber because they may come as "0x.." texts;
             // value() with a numeric default would throw on a text.
             uint8_t model = command.contains("model") ? static_cast<uint8_t>(jsonNumber(command["model"])) : 0x4D;
             bool gps = command.value("gps", false);
             uint32_t id = command.contains("id") ? static_cast<uint32_t>(jsonNumber(command["id"])) : 0;
             VirtualDevice device = makeDefaultDevice(id, model, gps);
             applyDeviceJson(device, command);
             // Set again after the device keys are applied, so that plug receives exactly the id
             // read above, or 0 when the command names none. The answer carries the id that plug
             // returns.
             device.id = id;
             return Json{{"ok", true}, {"id", state.plug(std::move(device))}};
         }},
        {"remove",
         [](EmulatorState& state, const Json& command) {
             uint32_t id = deviceIdOf(command);
             if (!state.unplug(id)) {
                 throw std::invalid_argument("no device " + std::to_string(id));
             }
             return Json{{"ok", true}};
         }},
        {"set",
         [](EmulatorState& state, const Json& command) {
             // The same object holds the id and the device keys, so the whole command is handed
             // on.
             return withDevice(state, command, [&](VirtualDevice& device) { applyDeviceJson(device, command); });
         }},
        {"get",
         [](EmulatorState& state, const Json& command) {
             Json description;
             // The description is made under the lock and used after it. withDevice's own ok
             // answer is dropped for one that includes the device.
             withDevice(state, command, [&](VirtualDevice& device) { description = describeDevice(device); });
             return Json{{"ok", true}, {"device", description}};
         }},
        {"set_reply",
         [](EmulatorState& state, const Json& command) {
             // Both values are parsed before withDevice, so a missing key or malformed bytes leave
             // the device as it was and hold no lock.
             uint32_t code = static_cast<uint32_t>(jsonNumber(command.at("code")));
             Bytes bytes = parseHex(command.at("hex").get<std::string>());
             // A second override for the same code replaces the first. Overrides of the identity
             // requests also alter the mask that deviceCapabilities derives.
             return withDevice(state, command, [&](VirtualDevice& device) { device.replyOverrides[code] = bytes; });
         }},
        {"clear_reply",
         [](EmulatorState& state, const Json& command) {
             uint32_t code = static_cast<uint32_t>(jsonNumber(command.at("code")));
             // Erasing a code that has no override does nothing, and the command still answers ok.
             return withDevice(state, command, [&](VirtualDevice& device) { device.replyOverrides.erase(code); });
         }},
        {"fault",
         [](EmulatorState& state, const Json& command) {
             Fault fault;
             fault.kind = parseFaultKind(command.value("kind", std::string("fail")));
             fault.remaining = command.value("count", 1);
             if (fault.remaining == 0) {
                 throw std::invalid_argument("\"count\" must be positive, or -1 for ever");
             }
             // Read as a signed 64-bit number so that the range check sees the value before it is
             // narrowed. Narrowed first, 4294967297 would turn into 1 and pass.
             const int64_t size = command.value("size", int64_t{0});
             if (size < 0 || size > static_cast<int64_t>(platform::kMaxFrameBytes)) {
                 throw std::invalid_argument("\"size\" must be 0 to 64 MiB");
             }
             fault.replySize = static_cast<uint32_t>(size);
             fault.delay = std::chrono::milliseconds(command.value("delay_ms", 0));
             // Id 0 stands for every device. The event wait belongs to no single device, and
             // DeviceServer takes its fault under id 0.
             uint32_t id = command.contains("id") ? static_cast<uint32_t>(jsonNumber(command["id"])) : 0;
             // The fault is stored last: a missing "code" or a bad value above throws before the
             // fault table changes.
             state.faults().set(id, static_cast<uint32_t>(jsonNumber(command.at("code"))), fault);
             return Json{{"ok", true}};
         }},
        {"clear_faults",
         [](EmulatorState& state, const Json&) {
             state.faults().clear();
             return Json{{"ok", true}};
         }},
        {"post_message",
         [](EmulatorState& state, const Json& command) {
             uint32_t id = deviceIdOf(command);
             std::u16string text;
             // "units" gives raw UTF-16 code units and wins over "text" when both are present. It
             // can express what UTF-8 text cannot, such as a lone surrogate 0xD800.
             if (command.contains("units")) {
                 for (const auto& unit : command["units"]) {
                     text += static_cast<char16_t>(jsonNumber(unit));
                 }
             } else {
                 std::optional<std::u16string> converted =
                     platform::utf8ToUtf16(command.at("text").get<std::string>());
                 if (!converted) {
                     throw std::invalid_argument("\"text\" is not UTF-8");
                 }
                 text = *converted;
             }
             // The id is only written into the record; this handler does not check that such a
             // device is plugged in.
             state.events().post(makeMessageRecord(id, text, command.value("terminate", true)));
             return Json{{"ok", true}};
         }},
        {"post_disk_dump",
         [](EmulatorState& state, const Json& command) {
             // The default is a Json value, so "status" comes back as Json and may be a number or
             // a "0x.." text.
             state.events().post(makeDiskDumpRecord(deviceIdOf(command), command.value("running", false),
                                                    jsonNumber(command.value("status", Json(0)))));
             return Json{{"ok", true}};
         }},
        {"post_event",
         [](EmulatorState& state, const Json& command) {
             Bytes bytes = parseHex(command.at("hex").get<std::string>());
             // The record is a fixed array, so this check is what keeps the copy below inside it.
             if (bytes.size() > kEventRecordSize) {
                 throw std::invalid_argument("an event record has at most 4108 bytes");
             }
             // Starts zeroed, so shorter input is padded: 4 bytes of hex leave 4104 zero bytes
             // behind them.
             EventRecord record{};
             std::copy(bytes.begin(), bytes.end(), record.begin());
             state.events().post(record);
             return Json{{"ok", true}};
         }},
        {"log",
         [](EmulatorState& state, const Json& command) {
             uint64_t since = command.contains("since") ? jsonNumber(command["since"]) : 0;
             // Taken before the entries. A request logged between the two calls may then be seen
             // twice by a client that polls with "next"; the opposite order could make it miss
             // that request.
             uint64_t next = state.log().nextSequence();
             return Json{{"ok", true}, {"entries", state.log().entriesSince(since)}, {"next", next}};
         }},
        {"clear_log",
         [](EmulatorState& state, const Json&) {
             state.log().clear();
             return Json{{"ok", true}};
         }},
    };
    return table;
}

}  // namespace

// Callers get an answer object for a bad command too, not an exception.
Json runControlCommand(EmulatorState& state, const Json& command) {
    try {
        // The order of the tests matters: operator[] on a const object must not be used with a
        // missing key, so contains comes first.
        if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string()) {
            throw std::invalid_argument("a command is a JSON object with a \"cmd\" text");
        }
        const std::string name = command["cmd"].get<std::string>();
        auto found = commands().find(name);
        if (found == commands().end()) {
            throw std::invalid_argument("unknown command \"" + name + "\"");
        }
        return found->second(state, command);
    } catch (const std::exception& error) {
        // The JSON library's exceptions derive from std::exception, so a key missing from at() or
        // a value of the wrong type ends here as well.
        return Json{{"ok", false}, {"error", error.what()}};
    }
}

// A raw string, printed with its line breaks and spacing as they stand. Nothing ties it to the
// table in commands(), so a new or changed command needs its text edited here too.
const char* controlCommandsHelp() {
    return R"(Control commands (one JSON object per line on the control socket; numbers may
be given as "0x.." texts):
  {"cmd":"ping"}
  {"cmd":"list"}                                  ids and identities of the devices
  {"cmd":"add","model":"0x4D","gps":false,...}    plug a device (device keys below); answers its id
  {"cmd":"remove","id":1}                         unplug a device
  {"cmd":"set","id":1,<device keys>}              change a device
  {"cmd":"get","id":1}                            describe a device
  {"cmd":"set_reply","id":1,"code":"0xCB202010","hex":"..."}   answer this request with these bytes
  {"cmd":"clear_reply","id":1,"code":"0xCB202010"}
  {"cmd":"fault","id":1,"code":"0xCB202010","kind":"fail|size|empty|delay|cut",
         "count":N (-1 for ever),"size":n,"delay_ms":m}        id 0 or none: every device
                                                  (the event wait, 0xCB203400: "fail" or "cut");
                                                  "cut": the request runs, then its connection
                                                  closes after "size" bytes of the reply frame
  {"cmd":"clear_faults"}
  {"cmd":"post_message","id":1,"text":"..."}      or "units":[...] and "terminate":false
  {"cmd":"post_disk_dump","id":1,"running":true,"status":0}
  {"cmd":"post_event","hex":"..."}                a raw event record (up to 4108 bytes)
  {"cmd":"log","since":SEQ}                       requests seen: seq, code, id, input (hex),
                                                  capacity, failed, returned, refused (the
                                                  wire rule a refused request broke, or
                                                  null); and "next"
  {"cmd":"clear_log"}

Device keys (devices file and the add/set commands):
  "id", "model" (hardware model code), "gps" (bool), "versions" ([device, software
  firmware, hardware firmware] words), "hw_firmware", "mac" ("aa:bb:cc:dd:ee:ff"),
  "usb_speed", "settings" (32 bytes hex), "link_speed_byte", "basic_link_byte",
  "phy" (20 bytes hex), "sfp" (500 bytes hex), "sfp_modules" (two module names,
  port A then port B: "10gbase-sr", "1000base-t", "long-reach-ext", "empty"),
  "timing" (19 bytes hex; the date and time, bytes 12-18, always follow the
  device clock), "packet_filter" (248 bytes hex), "dpi_filter" (224 bytes hex),
  "packet_type_mask" (the 64-bit packet-type filter mask, as a number).
  A device's capabilities follow from its model code, its GPS receiver (model
  0x4F) and its hardware firmware number, as the library derives them.
)";
}

}  // namespace nerivo::emulator
