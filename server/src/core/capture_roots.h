#pragma once

// The folders whose capture files the server may index, download and
// delete: the capture folder, the analysed-captures folder and the captures
// root. Each is opened once, when the server starts (a link in the path the
// configuration names is followed then, as its owner chose), and held by
// descriptor from then on; the capture folder is looked at again before
// each capture (confirmCaptureFolder). Clients name files by absolute path;
// a file is reached only through the held folder that holds it, and no link below
// that folder is ever followed, so that a folder swapped for a link later,
// the configured folder itself included, cannot lead outside. One rule for
// every route, so that what one of them accepts another cannot refuse or
// the other way round.

#include "platform/beneath_folder.h"
#include "platform/unique_fd.h"

#include <memory>
#include <string>

// Opens the configured folders now and holds them; the server calls it
// before it serves. A folder configured anew later is opened at its first
// use after the change; one that could not be opened holds nothing until
// then.
void openCaptureRoots();

// What became of the held capture folder when the path it was configured
// by was looked at again.
struct CaptureFolderCheck {
    enum Outcome {
        // The path still leads to the held folder.
        Held,
        // Another folder stands there now and is held in its place.
        Taken,
        // Another thing stands there and may not be taken; the held folder
        // stays.
        Refused,
    };
    Outcome outcome;
    // Why it was refused.
    std::string reason;
};
// Called before a capture, whose devices write by path, so that what they
// write is found again through the held folder. A folder removed and made
// again, or renamed away and replaced, is taken when it is a folder itself
// (never a link) of the held folder's owner.
CaptureFolderCheck confirmCaptureFolder();

// The file opened with flags (O_NOFOLLOW and O_CLOEXEC added), through the
// innermost held folder that holds the path after "." and ".." are taken
// out of it. Invalid with errno set: EXDEV for a relative path or one
// outside every folder, ELOOP when a link lies on the way.
nerivo::platform::UniqueFd openInCaptureRoots(const std::string& path, int flags);
// Removes the file by the same rule; 0 or the error number (EISDIR for a
// folder).
int removeFromCaptureRoots(const std::string& path);
// Inside one of the folders, an existing regular file, with a capture
// extension.
bool isIndexableCaptureFile(const std::string& path);
// The held analysed-captures folder, which uploads are written into;
// invalid when it could not be opened.
std::shared_ptr<const nerivo::platform::BeneathFolder> analyzedCapturesFolder();
