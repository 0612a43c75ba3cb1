// Nanosecond timestamp texts both ways, their errors, and the stopwatch.

#include "core/timetext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Pins the conversions between nanosecond counts and decimal texts, including their errors at the
// edge of 64 bits, and the start and stop rules of the stopwatch. Texts and numbers are listed in
// tables and run through the converters, and texts written by one side are read back by the other.
// The constant below, the largest 64-bit value, serves as the upper limit in both directions.
constexpr uint64_t kMax = 18446744073709551615ULL;

// The fraction has nine digits with leading zeros, so 12000000007 becomes 12 seconds and
// "000000007".
TEST(TimeText, NumbersAndNanosecondsToText) {
    EXPECT_EQ(numberToString(0), "0");
    EXPECT_EQ(numberToString(kMax), "18446744073709551615");
    EXPECT_EQ(nanosecondsToString(12000000007ULL), "12.000000007");
    EXPECT_EQ(nanosecondsToString(0), "0.000000000");
    EXPECT_EQ(nanosecondsToString(999999999), "0.999999999");
    EXPECT_EQ(nanosecondsToString(kMax), "18446744073.709551615");
}

// A short fraction is filled on the right: "1.5" means 500000000 ns after the second. With ten
// digits the fraction is dropped whole, not cut to nine. An empty text or an empty fraction counts
// as zero without an error.
TEST(TimeText, StringToNanoseconds) {
    struct Case {
        std::string text;
        uint64_t expected;
    };
    const Case cases[] = {
        {"1.5", 1500000000ULL},
        {"3", 3000000000ULL},
        {"12.1234567890", 12000000000ULL},  // more than nine fraction digits
        {"7.", 7000000000ULL},
        {"", 0},
        {"0.000000001", 1},
        {"1552652531.123456789", 1552652531123456789ULL},
        {"18446744073.709551615", kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringToNanoseconds(c.text), c.expected) << c.text;
    }
    // Round trip of the texts this side writes.
    const uint64_t values[] = {0, 1, 12000000007ULL, 1552652531123456789ULL, kMax};
    for (uint64_t value : values) {
        EXPECT_EQ(stringToNanoseconds(nanosecondsToString(value)), value);
    }
}

// The second argument says how many trailing digits are the fraction. "1005" with 3 splits into 1
// second and "005", giving 1005000000. Of the counts tried, 0, 3, 6 and 9 convert, while 4 and -3
// give 0, as does an empty text.
TEST(TimeText, EpochTextToNanoseconds) {
    struct Case {
        std::string text;
        int digits;
        uint64_t expected;
    };
    const Case cases[] = {
        {"1552652531123", 3, 1552652531123000000ULL},
        {"1552652531123", 4, 0},
        {"1552652531123", -3, 0},
        {"1552652531", 0, 1552652531000000000ULL},
        {"1552652531123456", 6, 1552652531123456000ULL},
        {"1552652531123456789", 9, 1552652531123456789ULL},
        {"1005", 3, 1005000000ULL},
        {"", 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(epochTextToNanoseconds(c.text, c.digits), c.expected) << c.text << " / " << c.digits;
    }
}

// Every text that cannot be a time raises one of toUint64's two errors, with
// its text; a result beyond 64 bits no longer wraps silently.
TEST(TimeText, Errors) {
    auto expectInvalid = [](auto call, const std::string& what) {
        try {
            call();
            ADD_FAILURE() << "no error for " << what;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "invalid stoull argument") << what;
        }
    };
    // With exactText false just the exception type is pinned, not its message. An exception of
    // another type leaves the helper and fails the test.
    auto expectOutOfRange = [](auto call, const std::string& what, bool exactText = true) {
        try {
            call();
            ADD_FAILURE() << "no error for " << what;
        } catch (const std::out_of_range& error) {
            if (exactText) {
                EXPECT_STREQ(error.what(), "stoull argument out of range") << what;
            }
        }
    };
    expectInvalid([] { stringToNanoseconds(".5"); }, ".5");
    expectInvalid([] { stringToNanoseconds("abc"); }, "abc");
    // Taking three digits as the fraction leaves no seconds to convert.
    expectInvalid([] { epochTextToNanoseconds("123", 3); }, "epoch of exactly 3 digits");
    // The seconds product still fits; adding this fraction gives kMax + 1.
    expectOutOfRange([] { stringToNanoseconds("18446744073.709551616"); }, "one past the largest");
    expectOutOfRange([] { stringToNanoseconds("18446744074"); }, "seconds product");
    expectOutOfRange([] { stringToNanoseconds("99999999999999999999"); }, "beyond 64 bits");
    expectOutOfRange([] { epochTextToNanoseconds("18446744074000", 3); }, "epoch seconds product");
    expectOutOfRange([] { epochTextToNanoseconds("12", 3); }, "shorter than its fraction", false);
}

// Elapsed time is 0 until stop() stores it, a second stop() leaves it alone, and start() sets it
// back to 0.
TEST(Stopwatch, MeasuresFromStartToTheFirstStop) {
    Stopwatch watch;
    EXPECT_EQ(watch.elapsedMicroseconds(), 0);
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watch.elapsedMicroseconds(), 0);  // still running
    watch.stop();
    int64_t first = watch.elapsedMicroseconds();
    // There is no upper limit, since a sleep may last longer than asked.
    EXPECT_GE(first, 20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    watch.stop();
    EXPECT_EQ(watch.elapsedMicroseconds(), first);

    watch.start();
    EXPECT_EQ(watch.elapsedMicroseconds(), 0);
    watch.stop();
    EXPECT_GE(watch.elapsedMicroseconds(), 0);
}

}  // namespace
