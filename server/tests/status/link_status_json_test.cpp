// "link_status" and "port_status" of records read from the emulator,
// altered where the emulator cannot reach a value.

#include "status_fixture.h"
#include "status/linkstatusjson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using corvane::testing::deviceDocument;
using corvane::testing::keysOf;
using corvane::testing::StatusDocumentTest;

namespace {

// These tests take a StatsThreadInfo record from the fixture, overwrite the fields of interest and
// compare the JSON that deviceDocument writes for it. The link tests check which records get a
// "link_status" object, how its overall state follows from port kind and inline mode, and what
// each RJ45 port shows. The row tests share kRowLabels, whose index is also the row number in
// "port_status" and in the table of expected values. One test needs no record and calls the text
// functions directly with values in and out of their tables.
constexpr int32_t kUp = NerivoAPILinkSpeed_1G;
constexpr int32_t kDown = NerivoAPILinkSpeed_Down;

// A mode of 1 asks for both ports or modules, while 0 and -1 are content with one: with A down and
// B up, -1 still gives "Up". Only the Down speed counts as no link, so an Unknown speed on A
// beside 1G on B is "Up" even inline. The speeds in the SFP rows contradict the modules on
// purpose, to show that presence alone decides there.
TEST_F(StatusDocumentTest, DeviceLinkStateByPortKindAndMode) {
    const struct {
        bool rj45;
        bool sfp;
        int32_t inlineMode;
        int32_t speedA, speedB;
        uint8_t presentA, presentB;
        const char* state;  // null: no "link_status"
    } cases[] = {
        {false, false, 1, kUp, kUp, 1, 1, nullptr},
        // RJ45: inline needs both ports, span one of them.
        {true, false, 1, kUp, kDown, 0, 0, "Down"},
        {true, false, 0, kUp, kDown, 0, 0, "Up"},
        {true, false, -1, kDown, kUp, 0, 0, "Up"},
        {true, false, 1, kDown, kDown, 0, 0, "Down"},
        {true, false, 0, kDown, kDown, 0, 0, "Down"},
        {true, false, 1, NerivoAPILinkSpeed_Unknown, kUp, 0, 0, "Up"},
        // SFP: the same by module presence.
        {false, true, 1, kDown, kDown, 1, 0, "Down"},
        {false, true, 0, kDown, kDown, 0, 1, "Up"},
        {false, true, 1, kDown, kDown, 1, 1, "Up"},
        {false, true, 0, kUp, kUp, 0, 0, "Down"},
        // Both: the modules decide.
        {true, true, 0, kUp, kUp, 0, 0, "Down"},
        {true, true, 1, kDown, kDown, 1, 1, "Up"},
    };
    // One record serves the whole table. Each pass sets the two valid flags, the mode, both speeds
    // and both presence bytes again, so no row inherits a value from the row before; a new column
    // must be assigned in the loop as well.
    StatsThreadInfo record = sfpWithTiming();
    for (const auto& c : cases) {
        NerivoAPILinkStatus& link = record.link_status;
        link.linkValid = c.rj45;
        link.sfpValid = c.sfp;
        record.features.InlineMode = c.inlineMode;
        link.portA.speed = c.speedA;
        link.portB.speed = c.speedB;
        link.sfp[0].present = c.presentA;
        link.sfp[1].present = c.presentB;
        const nlohmann::json device = deviceDocument(record);
        // The row index comes from the element's address, which works only while c is a reference
        // into cases and not a copy.
        const std::string what = std::to_string(&c - cases);
        // Row 0 has good speeds and both modules present but neither valid flag, so the whole key
        // must be absent, not null or empty.
        if (!c.state) {
            EXPECT_FALSE(device.contains("link_status")) << what;
            continue;
        }
        // The document is const, and nlohmann's operator[] must not be used on a const object with
        // a missing key. The null rows therefore have to leave the loop before this point.
        const nlohmann::json& status = device["link_status"];
        EXPECT_EQ(status["device_link_status"], c.state) << what;
        // The expected key set grows with the flags, so a group written for an invalid port kind
        // fails just as a missing one does. With both flags set, three keys are expected.
        std::set<std::string> keys = {"device_link_status"};
        if (c.rj45) {
            keys.insert("rj45_ports_status");
        }
        if (c.sfp) {
            keys.insert("sfp_ports_status");
        }
        EXPECT_EQ(keysOf(status), keys) << what;
    }
}

// The two ports differ in duplex, mode and speed, so reading one port twice or swapping them shows
// up. The port structs are filled by position, which ties these lines to the order of their
// fields.
TEST_F(StatusDocumentTest, EachRj45PortShowsItsOwnLink) {
    StatsThreadInfo record = rj45();
    record.link_status.portsCount = 12;
    record.link_status.portA = {0, NerivoAPILinkSpeed_100M, 1};
    record.link_status.portB = {1, NerivoAPILinkSpeed_10G, 0};
    const nlohmann::json ports = deviceDocument(record)["link_status"]["rj45_ports_status"];
    // The count is written as a JSON string, so a number 12 would not compare equal.
    EXPECT_EQ(ports["ports_count"], "12");
    EXPECT_EQ(ports["rj45_port_a_status"],
              (nlohmann::json{{"duplex", "Half Duplex"}, {"mode", "Inline"}, {"speed", "100Mbps"}}));
    EXPECT_EQ(ports["rj45_port_b_status"],
              (nlohmann::json{{"duplex", "Full Duplex"}, {"mode", "Span"}, {"speed", "10Gbps"}}));
}

// Codes without an entry get a fallback text instead of an error. For speeds the fallback "Unknown
// Value" differs from "Unknown", which is the text of a real speed constant; the other three
// functions fall back to plain "Unknown".
TEST(LinkStatusJson, TextsOfValuesOutsideTheTables) {
    EXPECT_EQ(linkSpeedText(NerivoAPILinkSpeed_10M), "10Mbps");
    EXPECT_EQ(linkSpeedText(NerivoAPILinkSpeed_Unknown), "Unknown");
    EXPECT_EQ(linkSpeedText(NerivoAPILinkSpeed_Down), "Down");
    EXPECT_EQ(linkSpeedText(9), "Unknown Value");
    EXPECT_EQ(linkSpeedText(-1), "Unknown Value");
    EXPECT_EQ(portModeText(3), "Unknown");
    EXPECT_EQ(duplexText(2), "Unknown");
    EXPECT_EQ(yesNoText(2), "Unknown");
    EXPECT_EQ(yesNoText(-1), "Unknown");
}

// The labels are compared character by character, so they have to stay spelled as the writer emits
// them. Inserting or moving one shifts the group limits 2 and 14 below and the pairs in the values
// test.
const char* const kRowLabels[] = {
    "Link",
    "Master/Slave Resolution",
    "Link Partner Auto-Neg Capable",
    "Next Page Request",
    "Link Partner Next Page Capable",
    "Link Partner Acknowledge Capable",
    "Link Partner Advertise 1000BASET_FDX",
    "Link Partner Advertise 1000BASET_HDX",
    "Link Partner Advertise 100BASETX_FDX",
    "Link Partner Advertise 100BASETX_HDX",
    "Link Partner Advertise 10BASET_FDX",
    "Link Partner Advertise 10BASET_HDX",
    "Link Partner Advertise Asymmetric Pause",
    "Link Partner Advertise Symmetric Pause",
    "Parallel Decetion Fault",
    "Remote Fault",
    "Master/Slave Fault",
    "Local Receiver Fault",
    "Remote Receiver Fault",
    "Idle Entry Count",
    "100BASETX Lock Error",
    "100BASETX Receive Error",
    "100BASETX Transmit Error",
    "100BASETX SSD Error",
    "100BASETX ESD Error",
    "1000BASET Lock Error",
    "1000BASET Receive Error",
    "1000BASETX Transmit Error",
    "1000BASETX SSD Error",
    "1000BASETX ESD Error",
    "1000BASETX Carrier Extension Error",
};

TEST_F(StatusDocumentTest, PortStatusRowsInOrderWithTheirGroups) {
    const nlohmann::json rows = deviceDocument(rj45())["port_status"];
    // A fatal check, because the loop indexes kRowLabels by row number and a longer document would
    // read past its end.
    ASSERT_EQ(rows.size(), std::size(kRowLabels));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["label"], kRowLabels[i]) << i;
        // Rows 0 and 1 are general, 2 to 13 describe the partner and 14 to 30 are faults; row 13
        // is the symmetric pause and row 14 the first fault.
        const char* group = i < 2 ? "General Status" : i < 14 ? "Link Partner Status" : "Fault Status";
        EXPECT_EQ(rows[i]["type"], group) << i;
        EXPECT_EQ(keysOf(rows[i]), (std::set<std::string>{"label", "type", "value_a", "value_b"}));
    }
}

// Row values of both ports: port A linked to a partner that negotiates and
// advertises everything, port B down with a partner that cannot negotiate
// (the library then writes 2 into every ability).
TEST_F(StatusDocumentTest, PortStatusValuesWithNotApplicableRows) {
    StatsThreadInfo record = rj45();
    // Both names are references into the record, so a later assignment through them changes what
    // the next deviceDocument call writes.
    NerivoAPIPhyPortStatus& a = record.link_status.phy[0];
    NerivoAPIPhyPortStatus& b = record.link_status.phy[1];
    // Clearing the block removes the emulator's values. Fields not set below are then 0 and must
    // read "No", or "0" for the idle count.
    std::memset(&a, 0, sizeof a);
    a.masterSlaveResolution = 0;
    a.lpAutoNegCapable = 1;
    a.nextPageRequest = a.lpNextPageCapable = a.lpAcknowledge = 1;
    a.lpAdv1000TFdx = a.lpAdv1000THdx = a.lpAdv100TxFdx = a.lpAdv100TxHdx = 1;
    a.lpAdv10TFdx = a.lpAdv10THdx = a.lpAsymmetricPause = 1;
    // The one ability left at 0, so that row 13 reads "No" for port A and proves that a capable
    // partner's abilities are looked at one by one.
    a.lpSymmetricPause = 0;
    a.masterSlaveFault = 1;
    a.idleErrorCount = 255;
    a.t1000CarrierExtensionError = 1;
    // Row 0 is driven by the speed in portA and portB, not by anything in the phy blocks: 1G gives
    // "Up" and Down gives "Down".
    record.link_status.portA.speed = NerivoAPILinkSpeed_1G;

    std::memset(&b, 0, sizeof b);
    b.masterSlaveResolution = 2;
    b.lpAutoNegCapable = 0;
    b.nextPageRequest = b.lpNextPageCapable = b.lpAcknowledge = 2;
    b.lpAdv1000TFdx = b.lpAdv1000THdx = b.lpAdv100TxFdx = b.lpAdv100TxHdx = 2;
    b.lpAdv10TFdx = b.lpAdv10THdx = b.lpAsymmetricPause = b.lpSymmetricPause = 2;
    // In the fault group 2 and 3 part ways: a master/slave fault of 2 reads "N/A" in row 16, and a
    // remote fault of 3 reads "Unknown" in row 15.
    b.masterSlaveFault = 2;
    b.remoteFault = 3;
    record.link_status.portB.speed = NerivoAPILinkSpeed_Down;

    // Each pair is port A then port B, in the order of kRowLabels, five rows to a line and the
    // carrier extension row alone at the end.
    const char* const expected[][2] = {
        {"Up", "Down"},     {"Master", "Slave"}, {"Yes", "No"},     {"Yes", "N/A"},     {"Yes", "N/A"},
        {"Yes", "N/A"},     {"Yes", "N/A"},      {"Yes", "N/A"},    {"Yes", "N/A"},     {"Yes", "N/A"},
        {"Yes", "N/A"},     {"Yes", "N/A"},      {"Yes", "N/A"},    {"No", "N/A"},      {"No", "No"},
        {"No", "Unknown"},  {"Yes", "N/A"},      {"No", "No"},      {"No", "No"},       {"255", "0"},
        {"No", "No"},       {"No", "No"},        {"No", "No"},      {"No", "No"},       {"No", "No"},
        {"No", "No"},       {"No", "No"},        {"No", "No"},      {"No", "No"},       {"No", "No"},
        {"Yes", "No"},
    };
    const nlohmann::json rows = deviceDocument(record)["port_status"];
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["value_a"], expected[i][0]) << kRowLabels[i];
        EXPECT_EQ(rows[i]["value_b"], expected[i][1]) << kRowLabels[i];
    }

    // A partner that answers neither 0 nor 1 is not a capable one either.
    b.lpAutoNegCapable = 2;
    // Row 3 is the next page request.
    EXPECT_EQ(deviceDocument(record)["port_status"][3]["value_b"], "N/A");
}

TEST_F(StatusDocumentTest, PortStatusDoesNotDependOnLinkState) {
    StatsThreadInfo record = rj45();
    record.link_status.linkValid = 0;
    const nlohmann::json device = deviceDocument(record);
    EXPECT_FALSE(device.contains("link_status"));
    // The same number of rows as kRowLabels holds, though the link is flagged invalid and
    // "link_status" is gone.
    EXPECT_EQ(device["port_status"].size(), 31u);
}

}  // namespace
