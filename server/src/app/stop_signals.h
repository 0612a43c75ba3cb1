#pragma once

// SIGTERM and SIGINT ask for the normal shutdown: they make a descriptor
// readable that the waits watch. SIGPIPE is ignored, so a write to a child
// or client that went away fails with EPIPE instead of ending the server.

// Installs the handlers once; the descriptor that becomes readable when a
// stop signal arrives, or -1 when it could not be made.
int installStopSignals();
