#pragma once

// The folders whose capture files the index routes may record and delete:
// the capture folder, the analysed-captures folder and the captures root.
// Clients name files by path, so every path is resolved (links, "..")
// before it is compared with them.

#include <string>

// The resolved path lies inside one of the folders (a file need not exist).
bool isUnderCaptureRoots(const std::string& path);
// Inside one of the folders, an existing regular file, with a capture
// extension.
bool isIndexableCaptureFile(const std::string& path);
