#pragma once

// What the library does around fork(). A child inherits the library's memory
// but only the thread that forked: a lock another thread held stays held
// there for ever, a thread handle names a thread it does not have, and the
// device side would take it for its parent. So before the fork the locks
// that guard memory and are held only briefly are taken, in the order the
// library nests them, and after it given back; the child drops its parent's
// threads, remakes the locks that may be held across long waits, and starts
// over as a stopped library with no connection and its own event queue.

#include <new>
#include <thread>

namespace nerivo::detail {

// Registers the handlers and makes the states they look after; once, when
// the library is loaded.
void registerForkHandlers();

// A thread handle of the parent's: dropped, never joined nor detached (both
// would act on a thread the child does not have).
inline void dropParentsThread(std::thread& thread) { ::new (&thread) std::thread(); }

// A lock or condition that a thread of the parent's may have held or waited
// on at the fork: made anew in the child, free and without waiters.
template <typename T>
void remakeInChild(T& object) {
    ::new (&object) T();
}

// The settings' write locks (settings.cpp): the registry is taken around
// the fork; the child forgets the per-device locks, which are held across
// driver requests of threads it does not have.
void makeSettingsLocks();  // at load, like the other states below
void lockSettingsForFork();
void unlockSettingsInParent();
void startOverSettingsInChild();

// The firmware update (firmware_update.cpp): the child has no update and no
// worker. Making it makes the library's state first.
void makeFirmwareUpdateState();
void forgetFirmwareUpdateInChild();

// The connections (control_device_linux.cpp): taken around the fork; the
// child closes every one it inherited and gets a token of its own.
void lockConnectionsForFork();
void unlockConnectionsInParent();
void startOverConnectionsInChild();

}  // namespace nerivo::detail
