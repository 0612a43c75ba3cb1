#pragma once

// Paths written relative to the user profile, and the file test the suite
// monitor uses.

#include <QString>

// A path that begins with "USERPROFILE" (exact case) gets the home folder in
// its place and forward slashes throughout; any other path is returned as is.
QString expandUserProfilePath(const QString& path);

// True for an existing file, false for a folder or nothing.
bool isExistingFile(const QString& path);
