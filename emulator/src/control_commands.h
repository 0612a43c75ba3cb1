#pragma once

// The control channel's commands: one JSON object in, one JSON object out
// ({"ok": true, ...} or {"ok": false, "error": "..."}).

#include "emulator_state.h"

#include <nlohmann/json.hpp>

namespace nerivo::emulator {

nlohmann::json runControlCommand(EmulatorState& state, const nlohmann::json& command);

// The text `--help` prints for the commands.
const char* controlCommandsHelp();

}  // namespace nerivo::emulator
