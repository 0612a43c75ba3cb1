#pragma once

// The MAC and version texts of requests, read group by group into a fixed
// number of bytes.

#include <array>
#include <cstdint>
#include <string>

// Each group before a separator goes into the next byte, the group after
// the last separator into byte 5, as its leading hexadecimal number (0
// without one) cut to 8 bits. "0:1a:2:3b:4:5c" gives 00 1a 02 3b 04 5c; a
// text without separators sets only byte 5. More than six groups raise
// std::runtime_error and write nothing.
void macTextToBytes(const std::string& text, uint8_t mac[6], char separator);

// The same walk over "a.b.c.d" with decimal numbers: "7.9" sets [0] and [3]
// only. More than four parts raise std::runtime_error and write nothing.
void versionTextToBytes(const std::string& text, std::array<uint8_t, 4>& version);

// The leading number of the text in this base, as strtoull reads it; 0 when
// there is none.
uint64_t leadingNumber(const std::string& text, int base);
