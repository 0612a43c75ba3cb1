#include "core/timetext.h"

#include "core/utils.h"

#include <time.h>

#include <stdexcept>

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1000000000;
constexpr int kFractionDigits = 9;

// seconds × 10^9 + fraction, refused when it does not fit: a wrapped time
// would select the wrong captures without a word.
uint64_t combine(uint64_t seconds, uint64_t fraction) {
    uint64_t result;
    if (__builtin_mul_overflow(seconds, kNanosecondsPerSecond, &result) ||
        __builtin_add_overflow(result, fraction, &result)) {
        throw std::out_of_range("stoull argument out of range");
    }
    return result;
}

uint64_t fractionOf(std::string digits) {
    digits.resize(kFractionDigits, '0');
    return toUint64(digits);
}

// The stopwatch counts microseconds, a frequency of 10^6 per second.
constexpr int64_t kTicksPerSecond = 1000000;

int64_t monotonicTicks() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kTicksPerSecond + now.tv_nsec / (1000000000 / kTicksPerSecond);
}

}  // namespace

std::string numberToString(uint64_t number) { return std::to_string(number); }

std::string nanosecondsToString(uint64_t nanoseconds) {
    std::string fraction = std::to_string(nanoseconds % kNanosecondsPerSecond);
    return numberToString(nanoseconds / kNanosecondsPerSecond) + "." +
           std::string(kFractionDigits - fraction.size(), '0') + fraction;
}

uint64_t stringToNanoseconds(std::string text) {
    if (text.empty()) {
        return 0;
    }
    uint64_t seconds = toUint64(text);
    uint64_t fraction = 0;
    if (size_t dot = text.find('.'); dot != std::string::npos) {
        std::string digits = text.substr(dot + 1);
        if (digits.size() <= kFractionDigits) {
            fraction = fractionOf(digits);
        }
    }
    return combine(seconds, fraction);
}

uint64_t epochTextToNanoseconds(std::string text, int digits) {
    if (text.empty() || (digits != 0 && digits != 3 && digits != 6 && digits != 9)) {
        return 0;
    }
    const size_t count = static_cast<size_t>(digits);
    // Like the fraction below, a text shorter than its fraction has no
    // position to cut at: std::out_of_range.
    if (text.size() < count) {
        throw std::out_of_range("epoch text of " + std::to_string(text.size()) + " characters is shorter than " +
                                std::to_string(count) + " fraction digits");
    }
    uint64_t seconds = toUint64(text.substr(0, text.size() - count));
    uint64_t fraction = fractionOf(text.substr(text.size() - count));
    return combine(seconds, fraction);
}

Stopwatch::Stopwatch() : frequency_(kTicksPerSecond) {}

void Stopwatch::start() {
    startTicks_ = monotonicTicks();
    stopTicks_ = 0;
}

void Stopwatch::stop() {
    if (stopTicks_ == 0) {
        stopTicks_ = monotonicTicks();
    }
}

int64_t Stopwatch::elapsedMicroseconds() const {
    if (stopTicks_ == 0) {
        return 0;
    }
    // Whole seconds and the rest apart, so no product can overflow however
    // long the watch ran.
    int64_t ticks = stopTicks_ - startTicks_;
    return ticks / frequency_ * 1000000 + ticks % frequency_ * 1000000 / frequency_;
}
