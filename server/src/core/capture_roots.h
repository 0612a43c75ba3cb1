#pragma once

// The folders whose capture files the server may index, download and
// delete: the capture folder, the analysed-captures folder and the captures
// root. Clients name files by absolute path; a file is reached only through
// the folder that holds it, opened by descriptor, and no link below that
// folder is ever followed, so that a folder swapped for a link at any
// moment cannot lead outside. One rule for every route, so that what one of
// them accepts another cannot refuse or the other way round.

#include "platform/unique_fd.h"

#include <string>

// The file opened with flags (O_NOFOLLOW and O_CLOEXEC added), through the
// innermost folder that holds the path after "." and ".." are taken out of
// it. Invalid with errno set: EXDEV for a relative path or one outside every
// folder, ELOOP when a link lies on the way.
nerivo::platform::UniqueFd openInCaptureRoots(const std::string& path, int flags);
// Removes the file by the same rule; 0 or the error number (EISDIR for a
// folder).
int removeFromCaptureRoots(const std::string& path);
// Inside one of the folders, an existing regular file, with a capture
// extension.
bool isIndexableCaptureFile(const std::string& path);
