#pragma once

// Capture time bounds are unsigned 64-bit nanoseconds since the Unix epoch.
// These are their texts, and a stopwatch for timing work in microseconds.

#include <cstdint>
#include <string>

// Decimal, without sign, grouping or leading zeros.
std::string numberToString(uint64_t number);
// "<seconds>.<nine digits>", e.g. 12000000007 gives "12.000000007".
std::string nanosecondsToString(uint64_t nanoseconds);
// Reads "<seconds>" or "<seconds>.<fraction>"; a fraction of more than nine
// digits counts as 0; "" gives 0. Throws what toUint64 throws, and
// std::out_of_range("stoull argument out of range") when the result does not
// fit in 64 bits.
uint64_t stringToNanoseconds(std::string text);
// Reads an epoch number whose last digits digits are the fraction of a
// second; digits is 0, 3, 6 or 9 (anything else, or "", gives 0). Throws as
// stringToNanoseconds, and std::out_of_range when the text is shorter than
// digits.
uint64_t epochTextToNanoseconds(std::string text, int digits);

// Measures the time between start and the first stop after it, over the
// monotonic clock. Belongs to one thread.
class Stopwatch {
public:
    Stopwatch();
    void start();
    // Only the first stop after a start counts.
    void stop();
    // 0 until stopped.
    int64_t elapsedMicroseconds() const;

private:
    int64_t startTicks_ = 0;
    int64_t stopTicks_ = 0;
    int64_t frequency_;
};
