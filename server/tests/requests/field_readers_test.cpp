// The readers of one request member: accepted types, conversions, absent
// keys and their log lines.

#include "log_file.h"
#include "temp_folder.h"
#include "requests/fieldreaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace {

using nlohmann::json;

// What the readers logged since construction.
class LogSince {
public:
    // Starting at the file's present size keeps lines of earlier tests out of the answers. The log
    // file must already exist, because file_size throws otherwise.
    LogSince() : start_(std::filesystem::file_size(serverLogFilePath())) {}
    // The file is read afresh on each call, so lines logged between two calls show up in the
    // second. substr throws if the log has become shorter than start_, so it must not be truncated
    // while this object is in use.
    std::string text() const { return readWholeFile(serverLogFilePath()).substr(start_); }
    bool has(const std::string& line) const { return text().find(line) != std::string::npos; }

private:
    uintmax_t start_;
};

// Turns the outcome into one string, so a test can compare success and failure the same way. An
// exception not derived from std::exception passes through to the test.
std::string errorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

class FieldReaders : public ::testing::Test {
protected:
    // Set before each test, because the tests look for the readers' lines in the log file, and a
    // stricter level left by other code could hold them back.
    void SetUp() override { Configuration::instance().logger()->setLevel(LogDebug); }
};

// A row with an error text expects 7, the value the field starts with, so it also proves that a
// refused value leaves the field alone.
TEST_F(FieldReaders, StateFieldTakesOnlyBooleans) {
    const struct {
        json object;
        NerivoAPIState expected;
        const char* error;
    } cases[] = {
        {{{"k", true}}, NerivoAPIState_On, nullptr},
        {{{"k", false}}, NerivoAPIState_Off, nullptr},
        {json::object(), NerivoAPIState_DontCare, nullptr},
        // Anything but an object has no members.
        {json::array({true}), NerivoAPIState_DontCare, nullptr},
        {nullptr, NerivoAPIState_DontCare, nullptr},
        {{{"k", 1}}, 7, "[json.exception.type_error.302] type must be boolean, but is number"},
        {{{"k", "true"}}, 7, "[json.exception.type_error.302] type must be boolean, but is string"},
        {{{"k", nullptr}}, 7, "[json.exception.type_error.302] type must be boolean, but is null"},
    };
    for (const auto& c : cases) {
        NerivoAPIState field = 7;
        // The last argument marks the key as optional. The rows without the key therefore end in
        // NerivoAPIState_DontCare, overwriting the 7 rather than keeping it.
        std::string error = errorOf([&] { readStateField(c.object, "k", field, true); });
        // A null error stands for success and is swapped for the text errorOf returns when nothing
        // is thrown.
        EXPECT_EQ(error, c.error ? c.error : "no error") << c.object;
        EXPECT_EQ(field, c.expected) << c.object;
    }
}

TEST_F(FieldReaders, StateFieldLogLines) {
    LogSince log;
    NerivoAPIState field = 0;
    readStateField(json{{"on", true}}, "on", field);
    // A missing key without the optional flag is no error for this reader, unlike readIntField,
    // which throws.
    readStateField(json::object(), "gone", field);
    readStateField(json::object(), "optional_gone", field, true);
    EXPECT_TRUE(log.has("[jsonambrelparser:"));
    EXPECT_TRUE(
        log.has("] JSON Parse: Found {NerivoAPIState} field (for key [on]) - Replacing current value [0] with [1]\n"));
    EXPECT_TRUE(
        log.has("] JSON Parse: Setting {NerivoAPIState} field (for key [gone]) to [NerivoAPIState_DontCare]\n"));
    // The extra line belongs to optional keys, so the plain read of "gone" must not have produced
    // it, while "optional_gone" gets both lines.
    EXPECT_FALSE(log.has("Optional field (for key [gone]) not found"));
    EXPECT_TRUE(log.has("] JSON Parse: Optional field (for key [optional_gone]) not found\n"));
    EXPECT_TRUE(log.has("(for key [optional_gone]) to [NerivoAPIState_DontCare]\n"));
}

// Fractions are cut off and the result is then reduced to the field's width. For 16 bits, 70000
// becomes 70000 - 65536 = 4464, -2.7 becomes -2 and then 65536 - 2 = 65534, and the largest 64-bit
// number keeps its low bits, 65535.
TEST_F(FieldReaders, IntFieldConvertsAsTheJsonLibrary) {
    const struct {
        json value;
        long expected16;
    } cases[] = {
        {42, 42}, {3.9, 3}, {-2.7, 65534}, {true, 1}, {false, 0}, {70000, 4464}, {18446744073709551615ull, 65535},
    };
    for (const auto& c : cases) {
        uint16_t field = 5;
        EXPECT_TRUE(readIntField(json{{"n", c.value}}, "n", field));
        EXPECT_EQ(field, c.expected16) << c.value;
    }
    uint16_t field = 5;
    EXPECT_EQ(errorOf([&] {
                  readIntField(json{{"n", "42"}}, "n", field);
              }),
              "[json.exception.type_error.302] type must be number, but is string");
    // 1e30 does not fit even a 64-bit integer, so it is refused, whereas 70000 above is quietly
    // wrapped.
    EXPECT_EQ(errorOf([&] {
                  readIntField(json{{"n", 1e30}}, "n", field);
              }),
              "JSON Parsing error: number of field [n] out of range");
    EXPECT_EQ(errorOf([&] { readIntField(json::object(), "n", field); }),
              "JSON Parsing error: Non optional field [n] not found");
    EXPECT_FALSE(readIntField(json::object(), "n", field, true));
    // Still the starting value after three errors and one optional miss, so none of those paths
    // writes to the field.
    EXPECT_EQ(field, 5);

    LogSince log;
    uint8_t byte = 2;
    uint32_t word = 3;
    // 260 is 256 + 4, so the byte ends up as 4. The log line is expected to show the value after
    // narrowing, and as a number rather than as a character.
    readIntField(json{{"b", 260}}, "b", byte);
    readIntField(json{{"w", 9}}, "w", word);
    readIntField(json::object(), "absent", word, true);
    EXPECT_TRUE(
        log.has("JSON Parse: Found {unsigned char} field (for key [b]) - Replacing current value [2] with [4]\n"));
    EXPECT_TRUE(
        log.has("JSON Parse: Found {unsigned int} field (for key [w]) - Replacing current value [3] with [9]\n"));
    EXPECT_TRUE(log.has("JSON Parse: Optional field [absent] not found\n"));
}

TEST_F(FieldReaders, StringAndEnumFields) {
    LogSince log;
    std::string text = "old";
    EXPECT_TRUE(readStringField(json{{"s", "new"}}, "s", text));
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(log.has("JSON Parse: Found {std::string} field [s] - Replacing current value [old] with [new]\n"));
    EXPECT_EQ(errorOf([&] {
                  readStringField(json{{"s", 1}}, "s", text);
              }),
              "[json.exception.type_error.302] type must be string, but is number");

    // The field starts at a value that has a text, because the log line names the old value as
    // well as the new one.
    uint32_t type = NerivoAPIDeviceType_KPlus;
    EXPECT_TRUE(readEnumField<JSONEnumDefinitions::DeviceType>(json{{"model", "Nerivo K"}}, "model", type));
    EXPECT_EQ(type, static_cast<uint32_t>(NerivoAPIDeviceType_K));
    EXPECT_TRUE(
        log.has("JSON Parse: Found {enum NerivoAPIDeviceType} field [model] - Replacing current value "
                "[Nerivo K+] with [Nerivo K]\n"));
    EXPECT_EQ(errorOf([&] {
                  readEnumField<JSONEnumDefinitions::DeviceType>(json{{"model", "Nerivo Q"}}, "model", type);
              }),
              "Could not find key [Nerivo Q] in map of type [NerivoAPIDeviceType]");
    // This text gets the same refusal as an unknown one, so a request cannot select it.
    EXPECT_EQ(errorOf([&] {
                  readEnumField<JSONEnumDefinitions::DeviceType>(json{{"model", "Nerivo NONE"}}, "model", type);
              }),
              "Could not find key [Nerivo NONE] in map of type [NerivoAPIDeviceType]");
    // The current value needs a text too.
    uint32_t untexted = NerivoAPIDeviceType_T;
    // The requested text is a known one, so the error comes from the field's current value,
    // reported by its number 4. A caller has to start from a value that is in the map.
    EXPECT_EQ(errorOf([&] {
                  readEnumField<JSONEnumDefinitions::DeviceType>(json{{"model", "Nerivo K"}}, "model", untexted);
              }),
              "Could not find key [4] in map of type [NerivoAPIDeviceType]");
    // Here the field has the enum type itself, where the device type above was held in a uint32_t;
    // the reader must work with both.
    NerivoAPITimeSource source = NerivoAPITimeSource_GPS;
    EXPECT_TRUE(readEnumField<JSONEnumDefinitions::TimeSource>(json{{"t", "SNTP"}}, "t", source));
    EXPECT_EQ(source, NerivoAPITimeSource_SNTP);
    EXPECT_TRUE(log.has("{enum NerivoAPITimeSource} field [t] - Replacing current value [GPS] with [SNTP]\n"));
}

}  // namespace
