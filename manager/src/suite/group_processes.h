#pragma once

// Processes of a process group, found through /proc.

#include <QByteArray>

#include <sys/types.h>

// Kills (SIGKILL) the first process, in process-id order, of the group
// whose name upper-cased contains name upper-cased; at most one per call.
// The process id killed, or 0 when none matched (or the group is 0).
pid_t killFirstOfGroupNamed(const QByteArray& name, pid_t group);
