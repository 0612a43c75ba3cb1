#pragma once

// The folders whose capture files the server may index, download and
// delete: the capture folder, the analysed-captures folder and the captures
// root. Clients name files by path, so every path is resolved (links, "..")
// before it is compared with them. One rule for every route, so that what
// one of them accepts another cannot refuse or the other way round.

#include <string>

// The resolved absolute path lies inside one of the folders (a file need
// not exist); a relative path never does, whatever the working folder.
bool isUnderCaptureRoots(const std::string& path);
// Inside one of the folders, an existing regular file, with a capture
// extension.
bool isIndexableCaptureFile(const std::string& path);
