#include "app/database_steps.h"

// HOOK(capture index): the capture index (AmbrelDatabase) is built apart;
// until it is here these steps have no database to act on and succeed.
bool layOutDatabase() { return true; }

uint32_t cleanupDatabase() { return 0; }
