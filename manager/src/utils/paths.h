#pragma once

// Paths written relative to the user profile, the file test the suite
// monitor uses, and folders an environment variable or a setting may move.

#include <QString>

// A path that begins with "USERPROFILE" (exact case) gets the home folder in
// its place and forward slashes throughout; any other path is returned as is.
QString expandUserProfilePath(const QString& path);

// True for an existing file, false for a folder or nothing.
bool isExistingFile(const QString& path);

// The environment variable's value when set, else the manager's setting of
// that key, else the fallback.
QString environmentOrSetting(const char* variable, const QString& key, const QString& fallback);
