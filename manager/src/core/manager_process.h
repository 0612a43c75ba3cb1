#pragma once

// What the program and the test rig both do around the application object.

// Before the application exists: the record types that queued signals carry.
void registerManagerMetaTypes();

// After the application exists (it takes the user's locale for everything):
// numbers and times of printf-style texts stay in the "C" form, so log lines
// and values written to files read the same on every machine.
void pinNumberAndTimeFormats();
