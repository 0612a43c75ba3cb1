/*
 * Holds the text tables that turn the device library's enum values into JSON texts and back. Each
 * value-to-text table is written out by hand and its reverse is derived from it through invert,
 * which keeps the two in step. The tables are built at start-up in the order they stand in here,
 * so each valueToText must stay above the textToValue that reads it, and static initialisers
 * elsewhere cannot count on either. The two throw functions end the failed lookups of enumToText
 * and textToEnum.
 */
#include "devices/jsonenumdefinitions.h"

#include "core/stringformat.h"

#include <stdexcept>

namespace JSONEnumDefinitions {

namespace {

// emplace keeps the first entry of a key, so two values with the same text would leave only one of
// them readable, chosen by hash order: the texts within a table must differ.
// {NerivoAPITimeSource_RTC, "RTC"} becomes {"RTC", NerivoAPITimeSource_RTC}.
TextToValue invert(const ValueToText& table) {
    TextToValue inverse;
    for (const auto& [value, text] : table) {
        inverse.emplace(text, value);
    }
    return inverse;
}

}  // namespace

const char* const DeviceType::typeName = "NerivoAPIDeviceType";
const ValueToText DeviceType::valueToText = {
    {NerivoAPIDeviceType_None, "Nerivo NONE"},
    {NerivoAPIDeviceType_BadFirmware, "Bad firmware Nerivo"},
    {NerivoAPIDeviceType_Unknown, "Unknown"},
    {NerivoAPIDeviceType_K, "Nerivo K"},
    {NerivoAPIDeviceType_KPlus, "Nerivo K+"},
    {NerivoAPIDeviceType_Kv5, "Nerivo K v5"},
    {NerivoAPIDeviceType_Kv5PoE, "Nerivo K v5 PoE"},
    {NerivoAPIDeviceType_KPlusPoE, "Nerivo K+ PoE"},
    {NerivoAPIDeviceType_KPlusGPS, "Nerivo K+ GPS"},
    {NerivoAPIDeviceType_KPlusGPSPoE, "Nerivo K+ GPS PoE"},
    {NerivoAPIDeviceType_X, "Nerivo X"},
    {NerivoAPIDeviceType_XGPS, "Nerivo X GPS"},
    {NerivoAPIDeviceType_M, "Nerivo M"},
    {NerivoAPIDeviceType_Kv6, "Nerivo K v6"},
};
// "Nerivo NONE" names the absence of a device; no request may ask for it.
const TextToValue DeviceType::textToValue = [] {
    TextToValue table = invert(DeviceType::valueToText);
    // The key must equal the text in valueToText exactly: erase ignores a key it does not find, so
    // changing only one of the two would make the entry readable again.
    table.erase("Nerivo NONE");
    return table;
}();

const char* const Result::typeName = "NerivoAPIRet";
const ValueToText Result::valueToText = {
    {NerivoAPIRet_Success, "Success"},
    {NerivoAPIRet_Failure, "Failure"},
    {NerivoAPIRet_Exists, "Exists"},
    {NerivoAPIRet_DoesNotExist, "Does Not Exist"},
    {NerivoAPIRet_NoDevice, "No Device"},
    {NerivoAPIRet_Unsupported, "Unsupported"},
    {NerivoAPIRet_CannotCreateFile, "Cannot Create File"},
    {NerivoAPIRet_CannotAllocateCache, "Cannot Allocate Cache"},
    {NerivoAPIRet_CaptureNotReady, "Capture Not Ready"},
    {NerivoAPIRet_CacheTooSmall, "Cache Too Small"},
    {NerivoAPIRet_TooSmall, "Too Small"},
    {NerivoAPIRet_NotImplemented, "Not Implemented"},
    {NerivoAPIRet_NotReady, "Not Ready"},
    {NerivoAPIRet_TryAgain, "Try Again"},
    {NerivoAPIRet_CannotOpenFile, "Cannot Open File"},
    {NerivoAPIRet_InvalidFirmware, "Invalid Firmware"},
    {NerivoAPIRet_NotStarted, "Not Started"},
};
const TextToValue Result::textToValue = invert(Result::valueToText);

const char* const SfpPortsImplementation::typeName = "NerivoApiSFPPortsImplementation";
// "Not Implemented" also stands in Result's table for a value of another enum; separate tables
// keep the two apart.
const ValueToText SfpPortsImplementation::valueToText = {
    {NerivoApiSFPPortsImplementation_Implemented, "Implemented"},
    {NerivoApiSFPPortsImplementation_NotImplemented, "Not Implemented"},
    {NerivoApiSFPPortsImplementation_ImplementedInverted, "Implemented Inverted"},
};
const TextToValue SfpPortsImplementation::textToValue = invert(SfpPortsImplementation::valueToText);

const char* const TimeSource::typeName = "NerivoAPITimeSource";
const ValueToText TimeSource::valueToText = {
    {NerivoAPITimeSource_System, "System"}, {NerivoAPITimeSource_RTC, "RTC"},
    {NerivoAPITimeSource_GPS, "GPS"},       {NerivoAPITimeSource_None, "None"},
    {NerivoAPITimeSource_Manual, "Manual"}, {NerivoAPITimeSource_SNTP, "SNTP"},
};
const TextToValue TimeSource::textToValue = invert(TimeSource::valueToText);

const char* const TimestampMoment::typeName = "NerivoAPITimestampMoment";
const ValueToText TimestampMoment::valueToText = {
    {NerivoAPITimestampMoment_Capture, "Capture"},
    {NerivoAPITimestampMoment_Ingress, "Ingress"},
    {NerivoAPITimestampMoment_Egress, "Egress"},
};
const TextToValue TimestampMoment::textToValue = invert(TimestampMoment::valueToText);

void throwUnknownEnum(int32_t value, const char* typeName) {
    // The cast matches %ld, since int32_t is not a long on every platform.
    throw std::runtime_error(
        stringFormat("Could not find key [%ld] in map of type [%s]", static_cast<long>(value), typeName));
}

void throwUnknownText(const std::string& text, const char* typeName) {
    // c_str() is read up to the first NUL, so a text holding one is shown only that far.
    throw std::runtime_error(stringFormat("Could not find key [%s] in map of type [%s]", text.c_str(), typeName));
}

}  // namespace JSONEnumDefinitions
