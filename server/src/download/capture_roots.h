#pragma once

// Which files a download may open: only those inside the server's own
// capture folders, whatever path a client managed to put into the index.

#include <string>

// True when the file, made canonical (links and ".." resolved), lies inside
// the capture folder, the analysed-captures folder or the captures root.
bool isUnderCaptureRoots(const std::string& filePath);
