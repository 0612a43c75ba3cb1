// The library's one set of fork handlers (see fork_handlers.h): one
// registration, so that the locks are taken in one order whatever order the
// library's files were initialised in.

#include "fork_handlers.h"

#include "library_state.h"

#include <pthread.h>

namespace nerivo::detail {

namespace {

void beforeFork() {
    libraryState().lockForFork();
    lockSettingsForFork();
    lockConnectionsForFork();
}

void afterForkInParent() {
    unlockConnectionsInParent();
    unlockSettingsInParent();
    libraryState().unlockAfterFork();
}

void afterForkInChild() {
    startOverConnectionsInChild();
    startOverSettingsInChild();
    forgetFirmwareUpdateInChild();
    libraryState().startOverInChild();
}

}  // namespace

void registerForkHandlers() {
    // The states are made now, before any thread of the library, so that a
    // child never finds one half made; in this order, so that at unload or
    // exit the update stops first, then the library, while the settings'
    // locks are still there.
    makeSettingsLocks();
    makeFirmwareUpdateState();
    ::pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);
}

}  // namespace nerivo::detail
