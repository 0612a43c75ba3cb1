// Setting the device clock, the timing status reply field by field, and the
// GPS receiver's text.

#include "library_fixture.h"
#include "request_codes.h"
#include "timing_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

using nerivo::testing::LibraryTest;
namespace code = nerivo::detail::code;

namespace {

// Checks the library's timing calls against emulated devices: setting the clock, reading the
// 19-byte status reply, and reading or flushing the receiver's NMEA text. The fixture's tests
// steer the emulator through control(), which swaps a reply or plants a fault, then compare the
// return value, the decoded fields and the requests logged since mark(). So mark() has to come
// before the call whose requests are counted. The final test needs no emulator and decodes a reply
// built by hand, because there only the firmware number varies.
constexpr uint32_t kPlainDevice = 1;  // type 5, hardware firmware 210, no GPS
// Both standard devices have firmware of 207 or later, so their deviation counts in units of 5 ns;
// a test of the older unit has to plug in its own device.
constexpr uint32_t kGpsDevice = 2;    // type 12, hardware firmware 310

class TimingTest : public LibraryTest {
protected:
    // Replaces the raw status reply of one device. The text holds two hexadecimal digits a byte,
    // so a full reply takes 38 digits.
    void setStatusReply(uint32_t id, const std::string& hexText) {
        emulator().control({{"cmd", "set_reply"}, {"id", id}, {"code", code::ReadTimingStatus}, {"hex", hexText}});
    }
};

TEST_F(TimingTest, ClockRequestForEachSettableSource) {
    struct Case {
        NerivoAPITimeSource source;
        // The request carries a single bit for the source (1, 2 or 4), while the status reply
        // numbers the sources differently: 2, 3 and 5 for the same three.
        const char* sourceByte;
        NerivoAPITimeSource reported;
    };
    const Case cases[] = {
        {NerivoAPITimeSource_SNTP, "01", NerivoAPITimeSource_SNTP},
        {NerivoAPITimeSource_GPS, "02", NerivoAPITimeSource_GPS},
        {NerivoAPITimeSource_Manual, "04", NerivoAPITimeSource_Manual},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        emulator().mark();
        const NerivoAPITimingTime time{c.source, 1600000000u, 500000000u};
        ASSERT_EQ(NerivoAPISetTimingTime(kGpsDevice, &time), 0);
        auto log = emulator().requests(code::SetClock);
        ASSERT_EQ(log.size(), 1u);
        // 17 bytes: the source, seconds and nanoseconds as little-endian words, then eight zero
        // bytes. 1600000000 is 0x5F5E1000, sent as 00 10 5e 5f; 500000000 is 0x1DCD6500, sent as
        // 00 65 cd 1d.
        EXPECT_EQ(log[0]["input"], std::string(c.sourceByte) + "00105e5f" "0065cd1d" "0000000000000000");

        // The device clock now runs from 2020-09-13 12:26:40.5 UTC.
        NerivoAPITimingStatus status{};
        ASSERT_EQ(NerivoAPIGetTimingStatus(kGpsDevice, &status), 0);
        EXPECT_EQ(status.timeSource, c.reported);
        EXPECT_EQ(status.year, 2020);
        EXPECT_EQ(status.month, 9);
        EXPECT_EQ(status.day, 13);
        EXPECT_EQ(status.hour, 12);
        EXPECT_EQ(status.minute, 26);
        // The clock keeps running between the two calls, so the second may have moved on from 40;
        // a slower pair of calls than about two seconds would fail here.
        EXPECT_GE(status.second, 40);
        EXPECT_LE(status.second, 42);
    }
}

TEST_F(TimingTest, ClockRefusalsSendNothing) {
    emulator().mark();
    // System and RTC can be reported by the status reply but not set, so a source that was read
    // back cannot simply be written again.
    const NerivoAPITimeSource refused[] = {NerivoAPITimeSource_System, NerivoAPITimeSource_RTC,
                                           NerivoAPITimeSource_None, -1, 6};
    for (NerivoAPITimeSource source : refused) {
        const NerivoAPITimingTime time{source, 1, 2};
        EXPECT_EQ(NerivoAPISetTimingTime(kGpsDevice, &time), NerivoAPIRet_Unsupported) << source;
    }
    const NerivoAPITimingTime sntp{NerivoAPITimeSource_SNTP, 1, 2};
    EXPECT_EQ(NerivoAPISetTimingTime(kPlainDevice, &sntp), NerivoAPIRet_Unsupported);  // no 0x8
    EXPECT_EQ(NerivoAPISetTimingTime(42, &sntp), NerivoAPIRet_NoDevice);
    // An empty log shows that the library itself refused these calls, for the source, the device
    // type and the unknown id alike.
    EXPECT_TRUE(emulator().requests().empty());

    emulator().control({{"cmd", "fault"}, {"id", kGpsDevice}, {"code", code::SetClock}, {"kind", "fail"}});
    // The driver's failure comes through as -2, without the change to -1 that commandRule makes.
    EXPECT_EQ(NerivoAPISetTimingTime(kGpsDevice, &sntp), -2);
}

TEST_F(TimingTest, StatusReplyFieldByField) {
    // Firmware 100 lies below 207, so this device gets the older deviation unit for the very same
    // reply bytes.
    const uint32_t oldFirmware = plugDevice({{"model", "0x4D"}, {"hw_firmware", 100}});
    // 3D fix, 9 used, 11 GPS, 6 GLONASS, all three PPS/sync bits, deviation
    // +0 -10, precision 25, source code 7, 12:34:56 31.12.2022.
    const std::string reply = "03090b0607" "0000" "0a00" "1900" "07" "0c2238" "1f0c" "e607";
    struct Case {
        uint32_t id;
        double deviation;
    };
    // The reply says ten units behind: 10 * 5 ns gives -50 on firmware 210, and 10 *
    // 0.23283064365386963 gives about -2.328 on firmware 100.
    for (const Case& c : {Case{kPlainDevice, -50.0}, Case{oldFirmware, -2.3283064365386963}}) {
        setStatusReply(c.id, reply);
        NerivoAPITimingStatus status;
        // Fills the struct with a pattern so that a field the call leaves unwritten shows up, even
        // where the expected value is 0.
        std::memset(&status, 0x55, sizeof status);
        emulator().mark();
        ASSERT_EQ(NerivoAPIGetTimingStatus(c.id, &status), 0);
        // The library must offer room for exactly the 19 bytes of the reply.
        EXPECT_EQ(emulator().requests(code::ReadTimingStatus)[0]["capacity"], 19);
        EXPECT_EQ(status.gpsAbsent, 0);
        // The reply's code 3 becomes 2: codes 1 to 3 map to 0 to 2.
        EXPECT_EQ(status.fix, 2);
        EXPECT_EQ(status.usedSatellites, 9);
        EXPECT_EQ(status.gpsSatellites, 11);
        EXPECT_EQ(status.glonassSatellites, 6);
        EXPECT_EQ(status.gpsPps, 1);
        EXPECT_EQ(status.externalPps, 1);
        EXPECT_EQ(status.timestampSync, 1);
        EXPECT_DOUBLE_EQ(status.deviation, c.deviation) << c.id;
        EXPECT_EQ(status.precision, 25);
        EXPECT_EQ(status.timeSource, NerivoAPITimeSource_None);
        EXPECT_EQ(status.hour, 12);
        EXPECT_EQ(status.minute, 34);
        EXPECT_EQ(status.second, 56);
        EXPECT_EQ(status.day, 31);
        EXPECT_EQ(status.month, 12);
        EXPECT_EQ(status.year, 2022);
    }
}

TEST_F(TimingTest, ReceiverStateDeviationAndSourceCodes) {
    struct Case {
        const char* head;  // bytes 0-11
        int32_t gpsAbsent;
        int32_t fix;
        double deviation;  // at 5 ns a unit
        NerivoAPITimeSource source;
    };
    // Byte 0 is the receiver state, bytes 5-6 and 7-8 the positive and negative deviation, byte 11
    // the source. In the third row 7 ahead and 3 behind give 7 * 5 = 35, not 20. The last row
    // shows that the value is unsigned: 0xFFFF is 65535 units, or 327675 ns. State 4 and source 6
    // fall back to no fix and no source.
    const Case cases[] = {
        {"fe0000000000000000000000", 1, 0, 0.0, NerivoAPITimeSource_None},
        {"010000000000000000000001", 0, 0, 0.0, NerivoAPITimeSource_System},
        {"020000000007000300000002", 0, 1, 35.0, NerivoAPITimeSource_SNTP},  // the positive value wins
        {"030000000000000300000003", 0, 2, -15.0, NerivoAPITimeSource_GPS},
        {"000000000000000000000004", 0, 0, 0.0, NerivoAPITimeSource_RTC},
        {"040000000000000000000005", 0, 0, 0.0, NerivoAPITimeSource_Manual},
        {"000000000000000000000006", 0, 0, 0.0, NerivoAPITimeSource_None},
        {"0000000000ffff0000000000", 0, 0, 327675.0, NerivoAPITimeSource_None},
    };
    for (const Case& c : cases) {
        // Twelve bytes of head and seven zero bytes make up the full 19; a shorter reply would
        // return its byte count instead of 0.
        setStatusReply(kPlainDevice, std::string(c.head) + "00000000000000");
        NerivoAPITimingStatus status{};
        ASSERT_EQ(NerivoAPIGetTimingStatus(kPlainDevice, &status), 0);
        EXPECT_EQ(status.gpsAbsent, c.gpsAbsent) << c.head;
        EXPECT_EQ(status.fix, c.fix) << c.head;
        EXPECT_DOUBLE_EQ(status.deviation, c.deviation) << c.head;
        // EXPECT_DOUBLE_EQ takes -0.0 and 0.0 as equal, so the sign of a zero deviation needs its
        // own check; negating a product of zero would give -0.0.
        EXPECT_FALSE(std::signbit(status.deviation) && c.deviation == 0.0) << c.head;
        EXPECT_EQ(status.timeSource, c.source) << c.head;
    }
}

TEST_F(TimingTest, StatusOutcomes) {
    NerivoAPITimingStatus status{};
    emulator().mark();
    EXPECT_EQ(NerivoAPIGetTimingStatus(42, &status), NerivoAPIRet_NoDevice);
    EXPECT_TRUE(emulator().requests().empty());
    emulator().control(
        {{"cmd", "fault"}, {"id", kGpsDevice}, {"code", code::ReadTimingStatus}, {"kind", "size"}, {"size", 12}});
    // A short reply is reported as the number of bytes that came, so a positive result is an error
    // here and callers must compare with 0.
    EXPECT_EQ(NerivoAPIGetTimingStatus(kGpsDevice, &status), 12);
    emulator().control({{"cmd", "fault"}, {"id", kGpsDevice}, {"code", code::ReadTimingStatus}, {"kind", "fail"}});
    EXPECT_EQ(NerivoAPIGetTimingStatus(kGpsDevice, &status), -2);
}

// The emulated devices as they start: one with a receiver, one without, and
// both clocks on UTC.
TEST_F(TimingTest, DevicesReportTheirReceiverAndClock) {
    // time() reads the coarse clock, which can lag the emulator's precise one
    // across a second boundary.
    const auto preciseNow = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    const std::time_t before = preciseNow();
    NerivoAPITimingStatus plain{};
    NerivoAPITimingStatus gps{};
    ASSERT_EQ(NerivoAPIGetTimingStatus(kPlainDevice, &plain), 0);
    ASSERT_EQ(NerivoAPIGetTimingStatus(kGpsDevice, &gps), 0);
    EXPECT_EQ(plain.gpsAbsent, 1);
    EXPECT_EQ(plain.fix, 0);
    EXPECT_EQ(plain.timeSource, NerivoAPITimeSource_System);
    EXPECT_EQ(gps.gpsAbsent, 0);
    EXPECT_EQ(gps.fix, 2);
    EXPECT_EQ(gps.usedSatellites, 9);
    EXPECT_EQ(gps.gpsPps, 1);
    EXPECT_EQ(gps.timestampSync, 1);
    // At 5 ns a unit this is three units ahead.
    EXPECT_DOUBLE_EQ(gps.deviation, 15.0);
    EXPECT_EQ(gps.timeSource, NerivoAPITimeSource_GPS);

    std::tm device{};
    // std::tm counts years from 1900 and months from 0, while the status gives the calendar year
    // and months from 1.
    device.tm_year = gps.year - 1900;
    device.tm_mon = gps.month - 1;
    device.tm_mday = gps.day;
    device.tm_hour = gps.hour;
    device.tm_min = gps.minute;
    device.tm_sec = gps.second;
    // timegm reads the fields as UTC; mktime would apply the time zone of the test machine.
    const std::time_t deviceNow = timegm(&device);
    EXPECT_GE(deviceNow, before);
    // The second reading of the host clock is taken after the reply, so the device's whole second
    // must lie between the two.
    EXPECT_LE(deviceNow, preciseNow());
}

// NMEA sentences: "$", body, "*", two hexadecimal digits of the XOR of the
// body, CR LF. Returns the time fields of the GGA sentences.
std::vector<std::string> checkSentences(const std::string& text) {
    std::vector<std::string> times;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        // The ASSERT macros work only in functions that return void, so this one records the
        // failure and then leaves the loop by hand.
        EXPECT_NE(end, std::string::npos) << "unterminated: " << text.substr(at);
        if (end == std::string::npos) {
            break;
        }
        const std::string line = text.substr(at, end - at);
        // Moves on before the line is checked, so that the continue below cannot visit the same
        // line again.
        at = end + 2;
        const size_t star = line.rfind('*');
        // The length test must come first: for a two-character line, size() - 3 wraps round to
        // npos, which is also what rfind returns when there is no star.
        if (line.size() < 4 || line[0] != '$' || star != line.size() - 3) {
            ADD_FAILURE() << "not a sentence: " << line;
            continue;
        }
        uint8_t checksum = 0;
        for (size_t i = 1; i < star; ++i) {
            checksum ^= static_cast<uint8_t>(line[i]);
        }
        // Two digits and the terminating zero. The digits are upper case, so a sentence with a
        // lower-case checksum fails.
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", checksum);
        EXPECT_EQ(line.substr(star + 1), expected) << line;
        if (line.rfind("$GPGGA,", 0) == 0) {
            // Skips the seven characters of "$GPGGA," and takes the nine of the time field. The
            // fixed width lets callers compare times as text.
            times.push_back(line.substr(7, 9));
        }
    }
    return times;
}

TEST_F(TimingTest, GpsTextIsReadInPiecesAndFlushed) {
    uint8_t buffer[4096];
    int32_t read = -1;
    emulator().mark();
    ASSERT_EQ(NerivoAPIGPSOutputRead(kGpsDevice, buffer, 10, &read), 0);
    // A read fills the buffer even if that cuts a sentence, here three characters into the time
    // field.
    ASSERT_EQ(read, 10);
    auto log = emulator().requests(code::GpsOutputRead);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["capacity"], 10);
    EXPECT_EQ(log[0]["input"], "");
    std::string text(reinterpret_cast<char*>(buffer), 10);
    EXPECT_EQ(text.substr(0, 7), "$GPGGA,");

    // The rest follows where the first read stopped.
    ASSERT_EQ(NerivoAPIGPSOutputRead(kGpsDevice, buffer, sizeof buffer, &read), 0);
    ASSERT_GT(read, 0);
    // The pieces are joined before checking, since the first ten bytes alone are no sentence. A
    // byte lost or repeated between the reads would break the form or the checksum of the first
    // one.
    text.append(reinterpret_cast<char*>(buffer), read);
    const std::vector<std::string> before = checkSentences(text);
    ASSERT_FALSE(before.empty());
    EXPECT_NE(text.find("$GPRMC,"), std::string::npos);

    ASSERT_EQ(NerivoAPIGPSOutputFlush(kGpsDevice), 0);
    ASSERT_EQ(NerivoAPIGPSOutputRead(kGpsDevice, buffer, sizeof buffer, &read), 0);
    // Only a second that began after the flush can have produced text.
    for (const std::string& time : checkSentences(std::string(reinterpret_cast<char*>(buffer), read))) {
        // If nothing has been produced since the flush, the read is empty and the loop has nothing
        // to check.
        EXPECT_GT(time, before.back());
    }
}

TEST_F(TimingTest, GpsOutputRefusalsAndFailures) {
    uint8_t buffer[16];
    // A value that no read into 16 bytes could give, to tell an untouched count from one that was
    // written.
    int32_t read = 1234;
    emulator().mark();
    EXPECT_EQ(NerivoAPIGPSOutputRead(kPlainDevice, buffer, sizeof buffer, &read), NerivoAPIRet_Unsupported);
    EXPECT_EQ(NerivoAPIGPSOutputRead(42, buffer, sizeof buffer, &read), NerivoAPIRet_NoDevice);
    // A refused call leaves the count alone, whereas the failed request further down sets it to 0.
    EXPECT_EQ(read, 1234);
    EXPECT_EQ(NerivoAPIGPSOutputFlush(kPlainDevice), NerivoAPIRet_Unsupported);
    EXPECT_EQ(NerivoAPIGPSOutputFlush(42), NerivoAPIRet_NoDevice);
    EXPECT_TRUE(emulator().requests().empty());

    // A failed request: nothing read and -5 (the control device was there).
    emulator().control({{"cmd", "fault"}, {"id", kGpsDevice}, {"code", code::GpsOutputRead}, {"kind", "fail"}});
    EXPECT_EQ(NerivoAPIGPSOutputRead(kGpsDevice, buffer, sizeof buffer, &read), NerivoAPIRet_Unsupported);
    EXPECT_EQ(read, 0);
    emulator().control({{"cmd", "fault"}, {"id", kGpsDevice}, {"code", code::GpsOutputFlush}, {"kind", "fail"}});
    // The same driver failure gives a different code for a flush than for a read.
    EXPECT_EQ(NerivoAPIGPSOutputFlush(kGpsDevice), NerivoAPIRet_Failure);
}

}  // namespace

namespace {

TEST(TimingDeviation, UnitChangesAtFirmware207ComparedUnsigned) {
    nerivo::detail::TimingStatusReply reply;
    // Offset 5 is the positive deviation, the same field as bytes 5-6 in the replies above.
    reply.put<uint16_t>(5, 2);  // two units ahead
    const double binaryFraction = 2 * 0.23283064365386963;
    // The last two values turn negative in the cast to int32_t. A signed comparison with 207 would
    // put them below it and pick the old unit; the expected 10.0 is 2 * 5 ns.
    const std::pair<uint32_t, double> cases[] = {
        {206, binaryFraction}, {207, 10.0}, {208, 10.0}, {0x80000000u, 10.0}, {0xFFFFFFFFu, 10.0},
    };
    for (auto [firmware, deviation] : cases) {
        EXPECT_DOUBLE_EQ(nerivo::detail::decodeTimingStatus(reply, static_cast<int32_t>(firmware)).deviation, deviation)
            << firmware;
    }
}

}  // namespace
