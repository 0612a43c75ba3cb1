// The enum text tables, row by row in both directions, and the exact errors
// for values and texts they do not hold.

#include "devices/jsonenumdefinitions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using namespace JSONEnumDefinitions;

// Runs five enum classes' converters through one set of checks. table<E>() stores the two
// converters as plain function pointers beside references to the enum's maps, so tables of
// different enums fit in one vector and one loop serves them. readBack supplies the map that
// textToEnum wants as its second argument, which gives the reading side the one-argument shape
// such a pointer needs. The error tests call the same converters through errorOf and compare the
// whole message.
template <class E>
int32_t readBack(const std::string& text) {
    return textToEnum<E>(text, E::textToValue);
}

// The two maps are held by reference, so a Table has to be built with them bound; table<E>() binds
// E's static maps, which outlive the tables copied around here.
struct Table {
    const char* name;
    std::string (*toText)(int32_t);
    int32_t (*toValue)(const std::string&);
    const ValueToText& valueToText;
    const TextToValue& textToValue;
    // Expected pairs written out by hand, not taken from the maps, so a changed number or text in
    // a map shows up as a failure.
    std::vector<std::pair<int32_t, std::string>> rows;
};

template <class E>
Table table(const char* name, std::vector<std::pair<int32_t, std::string>> rows) {
    return {name, &enumToText<E>, &readBack<E>, E::valueToText, E::textToValue, std::move(rows)};
}

// The numbers are literals and not enumerators, so renumbering an enum fails here even when its
// code still compiles. Device types jump from 3 to 5: value 4 has no text, and the error test
// below relies on that gap.
std::vector<Table> allTables() {
    return {
        table<DeviceType>("device type", {{0, "Nerivo NONE"},
                                          {1, "Bad firmware Nerivo"},
                                          {2, "Unknown"},
                                          {3, "Nerivo K"},
                                          {5, "Nerivo K+"},
                                          {6, "Nerivo K v5"},
                                          {7, "Nerivo K v5 PoE"},
                                          {8, "Nerivo K+ PoE"},
                                          {9, "Nerivo K+ GPS"},
                                          {10, "Nerivo K+ GPS PoE"},
                                          {11, "Nerivo X"},
                                          {12, "Nerivo X GPS"},
                                          {13, "Nerivo M"},
                                          {14, "Nerivo K v6"}}),
        table<Result>("library result", {{0, "Success"},
                                         {-1, "Failure"},
                                         {-2, "Exists"},
                                         {-3, "Does Not Exist"},
                                         {-4, "No Device"},
                                         {-5, "Unsupported"},
                                         {-6, "Cannot Create File"},
                                         {-7, "Cannot Allocate Cache"},
                                         {-8, "Capture Not Ready"},
                                         {-9, "Cache Too Small"},
                                         {-10, "Too Small"},
                                         {-11, "Not Implemented"},
                                         {-12, "Not Ready"},
                                         {-13, "Try Again"},
                                         {-14, "Cannot Open File"},
                                         {-15, "Invalid Firmware"},
                                         {-16, "Not Started"}}),
        table<SfpPortsImplementation>("SFP option state",
                                      {{0, "Implemented"}, {1, "Not Implemented"}, {2, "Implemented Inverted"}}),
        table<TimeSource>("time source",
                          {{0, "System"}, {1, "RTC"}, {2, "GPS"}, {3, "None"}, {4, "Manual"}, {5, "SNTP"}}),
        table<TimestampMoment>("timestamp moment", {{0, "Capture"}, {1, "Ingress"}, {2, "Egress"}}),
    };
}

// Catches std::runtime_error and what derives from it; another kind of exception passes through
// and fails the test by itself.
template <class Call>
std::string errorOf(Call call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // Matches none of the expected messages, so a call that does not throw fails the comparison.
    return "(no error)";
}

TEST(JSONEnumDefinitions, EveryRowConvertsBothWays) {
    for (const Table& t : allTables()) {
        SCOPED_TRACE(t.name);
        // The loop below finds a listed row that the map lacks; the size finds a row in the map
        // that is not listed. For device types both sides have to be 14.
        EXPECT_EQ(t.valueToText.size(), t.rows.size());
        for (const auto& [value, text] : t.rows) {
            EXPECT_EQ(t.toText(value), text);
            // This text has no entry for reading, so toValue would throw and end the test before
            // the remaining tables were checked.
            if (text != "Nerivo NONE") {
                EXPECT_EQ(t.toValue(text), value) << text;
            }
        }
    }
}

TEST(JSONEnumDefinitions, DeviceTypeNoneIsWrittenButNotRead) {
    EXPECT_EQ(DeviceType::textToValue.size(), 13u);
    EXPECT_EQ(DeviceType::textToValue.count("Nerivo NONE"), 0u);
    EXPECT_EQ(enumToText<DeviceType>(NerivoAPIDeviceType_None), "Nerivo NONE");
}

// -2147483647 - 1 is the lowest int32_t; 2147483648 does not fit an int, so the value cannot be
// written as one negated int literal. It and -1 show that the sign reaches the message.
TEST(JSONEnumDefinitions, UnknownValuesRaiseWithValueAndTypeName) {
    const struct {
        std::string (*toText)(int32_t);
        int32_t value;
        const char* message;
    } cases[] = {
        {&enumToText<DeviceType>, NerivoAPIDeviceType_T,
         "Could not find key [4] in map of type [NerivoAPIDeviceType]"},
        {&enumToText<DeviceType>, 15, "Could not find key [15] in map of type [NerivoAPIDeviceType]"},
        {&enumToText<TimeSource>, NerivoAPIState_DontCare,
         "Could not find key [-1] in map of type [NerivoAPITimeSource]"},
        {&enumToText<TimestampMoment>, 3, "Could not find key [3] in map of type [NerivoAPITimestampMoment]"},
        {&enumToText<SfpPortsImplementation>, -2147483647 - 1,
         "Could not find key [-2147483648] in map of type [NerivoApiSFPPortsImplementation]"},
        {&enumToText<Result>, -17, "Could not find key [-17] in map of type [NerivoAPIRet]"},
        {&enumToText<Result>, 1, "Could not find key [1] in map of type [NerivoAPIRet]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { c.toText(c.value); }), c.message);
    }
}

// The look-up is exact: case, a trailing blank and the empty text each count, and "System" is a
// time source but no timestamp moment. The 10000-character text has to come back uncut in the
// message.
TEST(JSONEnumDefinitions, UnknownTextsRaiseWithTextAndTypeName) {
    const std::string longText(10000, 'x');
    const struct {
        int32_t (*toValue)(const std::string&);
        std::string text;
        std::string message;
    } cases[] = {
        {&readBack<DeviceType>, "nerivo k", "Could not find key [nerivo k] in map of type [NerivoAPIDeviceType]"},
        {&readBack<DeviceType>, "Nerivo K ", "Could not find key [Nerivo K ] in map of type [NerivoAPIDeviceType]"},
        {&readBack<DeviceType>, "Nerivo NONE",
         "Could not find key [Nerivo NONE] in map of type [NerivoAPIDeviceType]"},
        {&readBack<TimeSource>, "", "Could not find key [] in map of type [NerivoAPITimeSource]"},
        {&readBack<TimeSource>, "sntp", "Could not find key [sntp] in map of type [NerivoAPITimeSource]"},
        {&readBack<TimestampMoment>, "System",
         "Could not find key [System] in map of type [NerivoAPITimestampMoment]"},
        {&readBack<Result>, longText, "Could not find key [" + longText + "] in map of type [NerivoAPIRet]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { c.toValue(c.text); }), c.message);
    }
}

}  // namespace
