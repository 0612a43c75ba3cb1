#pragma once

// How a running server waits until it is told to stop. Both waits block
// (no polling loop) and also end when a stop signal arrives (stopSignalFd).

#include "app/control_socket.h"

// Debug mode: a key pressed on the terminal (standard input, switched to
// non-canonical mode for the wait and restored afterwards). Standard input
// that is no terminal (a pipe, /dev/null) is never a key.
void waitForKey(int stopSignalFd);

// Daemon mode: a stop request on the control socket; without one, a stop
// signal only.
void waitForStopRequest(ControlSocket* control, int stopSignalFd);
