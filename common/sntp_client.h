#pragma once

#include <cstdint>
#include <string>

// A minimal SNTP client: one request datagram, one answer awaited for at most
// 200 ms, no retry and no delay correction. The answer's transmit time is
// taken as the current time.

constexpr int kSntpPacketWords = 12;
constexpr int kSntpPacketBytes = kSntpPacketWords * 4;

// Asks the NTP server host (service "ntp", port 123) for the time, as Unix
// seconds and nanoseconds (below 1,000,000,000). 0 on success; -1 when no
// valid answer came within 200 ms; -2 when waiting failed. The outputs are
// set only on success.
int32_t sntpGetTime(const std::string& host, uint32_t& seconds, uint32_t& nanoseconds);

// The same exchange with the server at host and service (a service name or a
// port number).
int32_t sntpGetTimeFrom(const std::string& host, const std::string& service, uint32_t& seconds,
                        uint32_t& nanoseconds);

// The same exchange with a server named "host" (service "ntp") or
// "host:port", as settings and the environment give it.
int32_t sntpGetTimeAt(const std::string& server, uint32_t& seconds, uint32_t& nanoseconds);

// Waits at most 200 ms for the answer on socket and receives at most 48 bytes
// into packet, converting words 4 to 11 to host order. The byte count; -1 on
// time-out ("Timeout.." on standard output) or receive failure; -2 when the
// wait fails ("Error..").
int32_t sntpReceive(uint32_t (&packet)[kSntpPacketWords], int socket);

// Swaps the byte order of words 4 to 11 (the timestamps) in place; words 0 to
// 3 are kept as they are on the wire.
void sntpSwapWords(uint32_t (&packet)[kSntpPacketWords]);
