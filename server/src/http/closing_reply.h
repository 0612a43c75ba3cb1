#pragma once

// A reply written straight onto a connection's socket while the HTTP
// library is still reading the request's body: the library takes a reply
// only before the body or after its end, and a body past its bound is
// refused at once, not at its end. The connection is to be closed after it.

#include <string>

// Writes the text reply with "Connection: close", then ends the sending
// side. What the client still sends is read and dropped for a moment (a
// little of it at most): a close with unread bytes would reset the
// connection, and the reset may take the reply with it before the client
// has read it.
void sendClosingReply(int socket, unsigned status, const char* reason, const std::string& text);
