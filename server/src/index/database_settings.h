#pragma once

// Where every AmbrelDatabase opens its file, and how long a connection waits
// for another connection's lock. Any thread may read them; start-up (and a
// test) sets them before the first database opens.

#include <chrono>
#include <string>

// "ambrel-cv.db" in the server's install folder.
extern const char* const kDefaultDatabasePath;

// The configured database path (Configuration).
std::string databasePath();
void setDatabasePath(const std::string& path);

// 5 s unless set.
std::chrono::milliseconds databaseBusyTimeout();
void setDatabaseBusyTimeout(std::chrono::milliseconds timeout);
