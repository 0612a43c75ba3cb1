#pragma once

// What main asks of the capture index: the schema at start-up and the
// emptying of the "cleanup" run mode.

#include <cstdint>

// Opens the configured database, lays out its schema and closes it again
// (the routes open their own). False when the schema could not be laid out.
bool layOutDatabase();
// Empties the configured database's tables; the result code of the flush.
uint32_t cleanupDatabase();
