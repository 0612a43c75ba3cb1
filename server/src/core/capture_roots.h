#pragma once

// The folders whose capture files the server may index, download and
// delete: the capture folder, the analysed-captures folder and the captures
// root. Each is opened once, when the server starts (a link in the path the
// configuration names is followed then, as its owner chose), and held by
// descriptor from then on; the capture folder and the analysed-captures
// folder are looked at again before each capture and each upload
// (confirmHeldFolder). Clients name files by absolute path; a file is
// reached only through the held folder that holds it, and no link below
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

// The held folders whose files are also reached by path, past the held
// descriptor: a capture's devices write into the capture folder by path, and
// the analyser reads an upload from the analysed-captures folder by path.
enum class WrittenFolder { Capture, AnalyzedCaptures };
// Looks at the path the folder was configured by again before such a write,
// so that what is written is found again both ways. A folder removed and
// made again, or renamed away and replaced, is taken when it is a folder
// itself (never a link) of the user the held folder belonged to when it was
// opened (the server's own user when none was held). Either is logged, led
// by logTag, with goingOn saying what is done with a folder taken. The
// folder to write into; null when what stands at the path is refused (the
// held folder stays, as writing into it would lose what is written).
std::shared_ptr<const nerivo::platform::BeneathFolder> confirmHeldFolder(WrittenFolder which, const char* logTag,
                                                                         const char* goingOn);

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
