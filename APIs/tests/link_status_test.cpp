// Link status from each source the capability mask selects (RJ45 with PHY
// registers, the basic model, SFP pages, the default status byte), the PHY
// register reading, and what a failure part-way leaves behind.

#include "library_fixture.h"
#include "phy_status.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using nerivo::testing::LibraryTest;
using namespace nerivo::detail;

namespace {

// What one port must read. A duplex of kUntouched means that the library must leave the member as
// it was.
struct PortExpectation {
    NerivoAPILinkSpeed speed;
    int32_t duplex;
};

// One status byte and the reading expected for both ports from it.
struct StatusByteCase {
    uint8_t status;
    PortExpectation a;
    PortExpectation b;
};

constexpr int32_t kUntouched = 9;  // duplex value the library must not write

class LinkStatusTest : public LibraryTest {
protected:
    static constexpr uint32_t kRj45Device = 1;  // type 5
    static constexpr uint32_t kSfpDevice = 2;   // type 12

    // A record full of marks, so untouched members show.
    static std::unique_ptr<NerivoAPILinkStatus> markedRecord() {
        auto status = std::make_unique<NerivoAPILinkStatus>();
        // One-byte flags such as linkValid start out as 1, so a 0 after a call proves that the
        // library cleared them, and a 1 after a refused call that it left the record alone.
        std::memset(status.get(), 0x01, sizeof *status);
        // The duplex members get a mark of their own, outside the 0, 1 that the library writes
        // there.
        status->portA.duplex = status->portB.duplex = kUntouched;
        return status;
    }

    // Changes the emulated device for the calls that follow. cmd and id are set last, so they
    // would replace members of the same name in values.
    void setDevice(uint32_t id, const nlohmann::json& values) {
        nlohmann::json command = values;
        command["cmd"] = "set";
        command["id"] = id;
        emulator().control(command);
    }

    // size matters for the kind "size", where it is the length of the shortened reply. The table
    // of failures counts on a fault hitting one request and then being gone: after "features
    // short" the same request has to work again for "PHY fails".
    void fault(uint32_t id, uint32_t requestCode, const char* kind, uint32_t size = 0) {
        emulator().control({{"cmd", "fault"}, {"id", id}, {"code", requestCode}, {"kind", kind}, {"size", size}});
    }

    // Leaves out the waits and enumerations, which the library's own thread sends at moments of
    // its choosing and which would make the order unpredictable. What remains are the requests
    // made by the calls under test.
    std::vector<uint32_t> requestCodes() {
        std::vector<uint32_t> codes;
        for (const auto& entry : emulator().requests()) {
            if (entry["code"] != code::WaitForEvent && entry["code"] != code::EnumerateDevices) {
                codes.push_back(entry["code"].get<uint32_t>());
            }
        }
        return codes;
    }

    // Sets the byte named by byteKey, reads the link status and compares both ports, one case
    // after another. The ASSERT leaves just this helper, so after a failure the calling test goes
    // on with its next statement, and its request counts may then fail too.
    void checkStatusBytes(uint32_t id, const char* byteKey, int32_t mode, const std::vector<StatusByteCase>& cases) {
        for (const StatusByteCase& c : cases) {
            setDevice(id, {{byteKey, c.status}});
            // A fresh record per case, so that a value left from the previous byte cannot pass for
            // a new reading.
            auto status = markedRecord();
            ASSERT_EQ(NerivoAPIGetLinkStatus(id, status.get()), 0) << int(c.status);
            EXPECT_EQ(status->linkValid, 1);
            // Two ports are reported even where a single link is read for both.
            EXPECT_EQ(status->portsCount, 2);
            EXPECT_EQ(status->portA.mode, mode);
            EXPECT_EQ(status->portB.mode, mode);
            EXPECT_EQ(status->portA.speed, c.a.speed) << std::hex << int(c.status);
            EXPECT_EQ(status->portA.duplex, c.a.duplex) << std::hex << int(c.status);
            EXPECT_EQ(status->portB.speed, c.b.speed) << std::hex << int(c.status);
            EXPECT_EQ(status->portB.duplex, c.b.duplex) << std::hex << int(c.status);
        }
    }
};

// Values of the mode member: whether the ports have links of their own or share one.
constexpr int32_t kSpan = 1, kInline = 0;
constexpr NerivoAPILinkSpeed k10M = NerivoAPILinkSpeed_10M, k100M = NerivoAPILinkSpeed_100M,
                             k1G = NerivoAPILinkSpeed_1G, kUnknown = NerivoAPILinkSpeed_Unknown,
                             kDown = NerivoAPILinkSpeed_Down;

TEST_F(LinkStatusTest, Rj45SpanReadsEachPortFromItsNibble) {
    emulator().mark();
    // Port A is the low nibble and port B the high one. The cases fit this reading of a nibble:
    // bit 3 is link up, bit 2 turns duplex to 0, and bits 0-1 give the speed, with 0 for 1G, 1
    // unknown, 2 for 100M and 3 for 10M. So 0xE9 has 9 (1001) for A, unknown with duplex 1, and E
    // (1110) for B, 100M with duplex 0. Here duplex is written for a link that is down as well.
    checkStatusBytes(kRj45Device, "link_speed_byte", kSpan,
                     {
                         {0x8C, {k1G, 0}, {k1G, 1}},
                         {0x00, {kDown, 1}, {kDown, 1}},
                         {0x0B, {k10M, 1}, {kDown, 1}},
                         {0xE9, {kUnknown, 1}, {k100M, 0}},
                         {0x76, {kDown, 0}, {kDown, 0}},
                         {0xB0, {kDown, 1}, {k10M, 1}},
                     });
    // Status byte, then the features (inline or span), then the PHY words.
    const std::vector<uint32_t> oneCall = {code::ReadLinkSpeedByte, code::ReadSettings, code::ReadPhyWords};
    std::vector<uint32_t> codes = requestCodes();
    // Six status bytes with three requests apiece make 18. The order is compared for the first
    // call alone.
    ASSERT_EQ(codes.size(), 6 * oneCall.size());
    EXPECT_EQ(std::vector<uint32_t>(codes.begin(), codes.begin() + 3), oneCall);
    auto phy = emulator().requests(code::ReadPhyWords);
    // Ten 16-bit words, five per port, make 20 bytes.
    EXPECT_EQ(phy[0]["capacity"], 20);
    EXPECT_EQ(emulator().requests(code::ReadLinkSpeedByte)[0]["capacity"], 1);
}

TEST_F(LinkStatusTest, Rj45InlineReadsOneLinkForBothPorts) {
    // The first byte 0x48 is 0x40 plus 0x08, which sets the two bits; the zeros fill the settings
    // up to 32 bytes. This is what turns the expected mode from span to inline for the same
    // device.
    setDevice(kRj45Device, {{"settings", "48000000" + std::string(56, '0')}});  // W0 bits 3 and 6
    // One link for both ports: bit 3 or bit 7 means up, bits 0-1 give the speed and bit 2 the
    // duplex. 0x86 is up through bit 7 although bit 3 is clear, its low bits 10 give 100M, and bit
    // 2 gives duplex 0. With the link down, as for 0x00, duplex is not written and keeps its mark.
    checkStatusBytes(kRj45Device, "link_speed_byte", kInline,
                     {
                         {0x00, {kDown, kUntouched}, {kDown, kUntouched}},
                         {0x08, {k1G, 1}, {k1G, 1}},
                         {0x86, {k100M, 0}, {k100M, 0}},
                         {0x83, {k10M, 1}, {k10M, 1}},
                         {0xB4, {k1G, 0}, {k1G, 0}},  // bits 4-5 play no part inline
                     });
}

TEST_F(LinkStatusTest, Rj45PhyRegistersOfBothPorts) {
    auto status = markedRecord();
    ASSERT_EQ(NerivoAPIGetLinkStatus(kRj45Device, status.get()), 0);
    // The registers are compared only if the library says it filled them.
    ASSERT_EQ(status->phyValid, 1);
    EXPECT_EQ(status->phyPortsCount, 2);
    EXPECT_EQ(status->sfpValid, 0);
    // The emulator's partner advertises 10/100 both duplexes, 1000 full and
    // half, symmetric pause; port A resolved as slave, port B as master with
    // three idle errors.
    for (int port = 0; port < 2; ++port) {
        const NerivoAPIPhyPortStatus& phy = status->phy[port];
        EXPECT_EQ(phy.masterSlaveResolution, port == 0 ? 1 : 0);
        // Differs between the ports, as does the resolution above, so a decoder that read one
        // port's words twice would be caught.
        EXPECT_EQ(phy.idleErrorCount, port == 0 ? 0 : 3);
        EXPECT_EQ(phy.lpAutoNegCapable, 1);
        EXPECT_EQ(phy.lpNextPageCapable, 1);
        EXPECT_EQ(phy.nextPageRequest, 0);
        EXPECT_EQ(phy.lpAcknowledge, 1);
        EXPECT_EQ(phy.lpAdv1000TFdx, 1);
        EXPECT_EQ(phy.lpAdv10THdx, 1);
        EXPECT_EQ(phy.lpAsymmetricPause, 0);
        EXPECT_EQ(phy.lpSymmetricPause, 1);
        EXPECT_EQ(phy.masterSlaveFault, 0);
        EXPECT_EQ(phy.localReceiverStatus, 1);
        EXPECT_EQ(phy.remoteReceiverStatus, 1);
        EXPECT_EQ(phy.t1000LockError, 0);
    }

    // Port B's words come from bytes 10-19 of the reply, little-endian.
    setDevice(kRj45Device, {{"phy", "00000000000000000000" "0000" "0100" "0080" "0040" "2000"},
                            {"link_speed_byte", 0x88}});
    ASSERT_EQ(NerivoAPIGetLinkStatus(kRj45Device, status.get()), 0);
    // Port A's ten bytes are zero, so bit 0 of its word 1 is clear: the partner does not
    // negotiate, and its abilities read 2, not applicable, instead of 0.
    EXPECT_EQ(status->phy[0].lpAutoNegCapable, 0);
    EXPECT_EQ(status->phy[0].lpAdv10THdx, 2);
    // Port B's bytes 01 00 are word 1 = 0x0001, which sets bit 0. In the same way 00 80 gives
    // 0x8000 in word 2 (bit 15, the fault), 00 40 gives 0x4000 in word 3 (bit 14, the lock error)
    // and 20 00 gives 0x0020 in word 4 (bit 5). Read big-endian, none of these checks would hold.
    EXPECT_EQ(status->phy[1].lpAutoNegCapable, 1);
    EXPECT_EQ(status->phy[1].masterSlaveFault, 1);
    EXPECT_EQ(status->phy[1].tx100LockError, 1);
    EXPECT_EQ(status->phy[1].word4Bit5, 1);
}

TEST(PhyPortStatus, EachRegisterBit) {
    using Phy = NerivoAPIPhyPortStatus;
    struct Case {
        size_t word;
        unsigned bit;
        // A pointer to member lets one loop check many fields of the decoded record.
        int32_t Phy::*member;
    };
    // One row per single-bit member. lpAutoNegCapable, the master/slave resolution and the idle
    // error count are not in the table, as they are tested separately.
    const Case cases[] = {
        {1, 3, &Phy::lpNextPageCapable},   {0, 15, &Phy::nextPageRequest},  {0, 14, &Phy::lpAcknowledge},
        {2, 11, &Phy::lpAdv1000TFdx},      {2, 10, &Phy::lpAdv1000THdx},    {0, 8, &Phy::lpAdv100TxFdx},
        {0, 7, &Phy::lpAdv100TxHdx},       {0, 6, &Phy::lpAdv10TFdx},       {0, 5, &Phy::lpAdv10THdx},
        {0, 11, &Phy::lpAsymmetricPause},  {0, 10, &Phy::lpSymmetricPause}, {1, 4, &Phy::parallelDetectionFault},
        {0, 13, &Phy::remoteFault},        {2, 15, &Phy::masterSlaveFault}, {2, 13, &Phy::localReceiverStatus},
        {2, 12, &Phy::remoteReceiverStatus}, {3, 14, &Phy::tx100LockError}, {3, 11, &Phy::tx100ReceiveError},
        {3, 10, &Phy::tx100TransmitError}, {3, 9, &Phy::tx100SsdError},     {3, 8, &Phy::tx100EsdError},
        {4, 14, &Phy::t1000LockError},     {4, 11, &Phy::t1000ReceiveError}, {4, 10, &Phy::t1000TransmitError},
        {4, 9, &Phy::t1000SsdError},       {4, 8, &Phy::t1000EsdError},
        {4, 7, &Phy::t1000CarrierExtensionError}, {4, 5, &Phy::word4Bit5},
    };
    // Bit 0 of word 1 has to be set, or the partner's abilities would read 2 whatever their bits
    // say.
    const PhyWords autoNegotiating = {0, 0x0001, 0, 0, 0};
    // The speed must not be Down here, because masterSlaveFault would then read 2 instead of
    // following its bit.
    const Phy base = decodePhyPortStatus(autoNegotiating, NerivoAPILinkSpeed_100M);
    for (const Case& c : cases) {
        // The member is 0 without its bit and 1 with it, while the other bits stay the same, which
        // ties it to that one position.
        EXPECT_EQ(base.*c.member, 0) << c.word << ":" << c.bit;
        PhyWords words = autoNegotiating;
        words[c.word] |= static_cast<uint16_t>(1u << c.bit);
        EXPECT_EQ(decodePhyPortStatus(words, NerivoAPILinkSpeed_100M).*c.member, 1) << c.word << ":" << c.bit;
    }

    // Without auto-negotiation the partner's abilities do not apply.
    const Phy plain = decodePhyPortStatus({0xFFFF, 0xFFFE, 0xFFFF, 0, 0}, NerivoAPILinkSpeed_1G);
    // Word 1 is 0xFFFE, all ones but bit 0. The ability bits are therefore set, and still the
    // members below must read 2.
    EXPECT_EQ(plain.lpAutoNegCapable, 0);
    for (int32_t Phy::*member : {&Phy::lpNextPageCapable, &Phy::nextPageRequest, &Phy::lpAcknowledge,
                                 &Phy::lpAdv1000TFdx, &Phy::lpAdv1000THdx, &Phy::lpAdv100TxFdx, &Phy::lpAdv100TxHdx,
                                 &Phy::lpAdv10TFdx, &Phy::lpAdv10THdx, &Phy::lpAsymmetricPause,
                                 &Phy::lpSymmetricPause}) {
        EXPECT_EQ(plain.*member, 2);
    }
    // The remote fault is no ability of the partner, so it follows its bit even without
    // auto-negotiation.
    EXPECT_EQ(plain.remoteFault, 1);
    // The words hold far more ones than that, so the count is limited to eight bits.
    EXPECT_EQ(plain.idleErrorCount, 0xFF);
}

TEST(PhyPortStatus, MasterSlaveMembersFollowTheLinkSpeed) {
    struct Case {
        NerivoAPILinkSpeed speed;
        uint16_t gigabitStatus;
        int32_t resolution;
        int32_t fault;
    };
    // The resolution applies at 1G alone: bit 14 set gives 0, clear gives 1, and other speeds give
    // 2. The fault follows bit 15 at any speed, unknown included, but reads 2 when the link is
    // down. So 0xC000 gives 2 and 1 at 100M, but 2 and 2 when down.
    const Case cases[] = {
        {NerivoAPILinkSpeed_1G, 0x4000, 0, 0},     {NerivoAPILinkSpeed_1G, 0x8000, 1, 1},
        {NerivoAPILinkSpeed_100M, 0xC000, 2, 1},   {NerivoAPILinkSpeed_10M, 0x4000, 2, 0},
        {NerivoAPILinkSpeed_Unknown, 0x8000, 2, 1}, {NerivoAPILinkSpeed_Down, 0xC000, 2, 2},
    };
    for (const Case& c : cases) {
        // Word 1 is 1, so the partner negotiates and the results depend on the speed and word 2.
        NerivoAPIPhyPortStatus phy = decodePhyPortStatus({0, 1, c.gigabitStatus, 0, 0}, c.speed);
        EXPECT_EQ(phy.masterSlaveResolution, c.resolution) << c.speed << " " << c.gigabitStatus;
        EXPECT_EQ(phy.masterSlaveFault, c.fault) << c.speed << " " << c.gigabitStatus;
    }
}

TEST_F(LinkStatusTest, BasicModelReadsTenAndHundredOnly) {
    uint32_t id = plugDevice({{"model", "0x50"}});
    emulator().mark();
    // The low nibble is read as on the RJ45 model, except that speed bits 00 mean unknown and not
    // 1G: compare 0x08 here with 0x08 in the inline test. The high nibble plays no part, so 0xF0
    // is a link that is down.
    checkStatusBytes(id, "link_speed_byte", kInline,
                     {
                         {0x08, {kUnknown, 1}, {kUnknown, 1}},
                         {0x0E, {k100M, 0}, {k100M, 0}},
                         {0x0B, {k10M, 1}, {k10M, 1}},
                         {0x09, {kUnknown, 1}, {kUnknown, 1}},
                         {0x04, {kDown, 0}, {kDown, 0}},  // duplex written also when down
                         {0xF0, {kDown, 1}, {kDown, 1}},
                     });
    // One request per case, so neither the settings nor the PHY words are read for this model. The
    // parentheses matter: braces would make a list of two elements.
    EXPECT_EQ(requestCodes(), std::vector<uint32_t>(6, code::ReadLinkSpeedByte));
}

TEST_F(LinkStatusTest, DefaultModelsReadTheirOwnStatusByte) {
    uint32_t id = plugDevice({{"model", "0x4B"}});  // type 3: none of the three source bits
    emulator().mark();
    // Bits 2 and 3 have changed places against the other status byte: bit 2 is link up, and bit 3
    // turns duplex to 0. Thus 0x04 is 1G with duplex 1 here, where the basic model reads a link
    // that is down with duplex 0, and 0x08 is down. The speed bits 0-1 keep their meaning, with 00
    // as 1G again.
    checkStatusBytes(id, "basic_link_byte", kInline,
                     {
                         {0x0E, {k100M, 0}, {k100M, 0}},
                         {0x00, {kDown, 1}, {kDown, 1}},
                         {0x05, {kUnknown, 1}, {kUnknown, 1}},
                         {0x04, {k1G, 1}, {k1G, 1}},
                         {0x0F, {k10M, 0}, {k10M, 0}},
                         {0x08, {kDown, 0}, {kDown, 0}},
                     });
    EXPECT_EQ(requestCodes(), std::vector<uint32_t>(6, code::ReadBasicLinkByte));
}

TEST_F(LinkStatusTest, SfpDevicesFillTheModulesOnly) {
    emulator().mark();
    auto status = markedRecord();
    ASSERT_EQ(NerivoAPIGetLinkStatus(kSfpDevice, status.get()), 0);
    // The page read is the only request: no status byte, settings or PHY words are asked for.
    EXPECT_EQ(requestCodes(), std::vector<uint32_t>{code::ReadSfpPages});
    EXPECT_EQ(emulator().requests(code::ReadSfpPages)[0]["capacity"], 500);
    EXPECT_EQ(status->sfpValid, 1);
    EXPECT_EQ(status->sfpPortsCount, 2);
    // The record came in with this flag at 1, so the library has to clear the parts it does not
    // fill.
    EXPECT_EQ(status->linkValid, 0);
    EXPECT_EQ(status->phyValid, 0);
    // Clearing the flag does not extend to the members behind it; the port data keeps its marks.
    EXPECT_EQ(status->portA.duplex, kUntouched);
    EXPECT_EQ(status->sfp[0].present, 1);
    EXPECT_EQ(status->sfp[1].present, 1);
}

TEST_F(LinkStatusTest, FailurePartWayReturnsTheTransportValue) {
    struct Case {
        const char* name;
        uint32_t device;
        uint32_t failing;
        const char* kind;
        uint32_t size;
        // What the export itself returns: -2 when a request fails, the number of bytes received
        // when a reply is too short, and 0 on success.
        NerivoAPIRet expected;
        uint8_t linkValid, sfpValid, phyValid;
    };
    // The flags tell how far the call got. If the features cannot be read, linkValid stays 0
    // although the status byte has arrived, since the mode is not yet known; if the PHY words
    // fail, the link part is already complete and stays valid. An empty reply is not a short one:
    // it returns 0 and the call carries on, so "PHY empty" ends with phyValid 1, whereas 7 bytes
    // end the call with 7.
    const Case cases[] = {
        {"status byte fails", kRj45Device, code::ReadLinkSpeedByte, "fail", 0, -2, 0, 0, 0},
        {"status byte empty", kRj45Device, code::ReadLinkSpeedByte, "empty", 0, 0, 1, 0, 1},
        {"features fail", kRj45Device, code::ReadSettings, "fail", 0, -2, 0, 0, 0},
        {"features short", kRj45Device, code::ReadSettings, "size", 10, 10, 0, 0, 0},
        {"PHY fails", kRj45Device, code::ReadPhyWords, "fail", 0, -2, 1, 0, 0},
        {"PHY short", kRj45Device, code::ReadPhyWords, "size", 7, 7, 1, 0, 0},
        {"PHY empty", kRj45Device, code::ReadPhyWords, "empty", 0, 0, 1, 0, 1},
        {"SFP fails", kSfpDevice, code::ReadSfpPages, "fail", 0, -2, 0, 0, 0},
        {"SFP short", kSfpDevice, code::ReadSfpPages, "size", 258, 258, 0, 0, 0},
    };
    for (const Case& c : cases) {
        fault(c.device, c.failing, c.kind, c.size);
        auto status = markedRecord();
        EXPECT_EQ(NerivoAPIGetLinkStatus(c.device, status.get()), c.expected) << c.name;
        EXPECT_EQ(status->linkValid, c.linkValid) << c.name;
        EXPECT_EQ(status->sfpValid, c.sfpValid) << c.name;
        EXPECT_EQ(status->phyValid, c.phyValid) << c.name;
        if (c.linkValid) {
            // Where linkValid is set, the link part must really have been filled in before the
            // failure, not just flagged.
            EXPECT_EQ(status->portA.mode, kSpan) << c.name;
        }
    }

    // An empty status byte reads as 0: both links down.
    fault(kRj45Device, code::ReadLinkSpeedByte, "empty");
    auto status = markedRecord();
    ASSERT_EQ(NerivoAPIGetLinkStatus(kRj45Device, status.get()), 0);
    // With the byte at 0, bit 3 of either nibble is clear, hence no link on port A or port B.
    EXPECT_EQ(status->portA.speed, kDown);
    EXPECT_EQ(status->portB.speed, kDown);

    // An unknown device: nothing sent, nothing written.
    emulator().mark();
    status = markedRecord();
    EXPECT_EQ(NerivoAPIGetLinkStatus(77, status.get()), NerivoAPIRet_NoDevice);
    EXPECT_TRUE(requestCodes().empty());
    // Still the mark from markedRecord: for an unknown device not even the flags are cleared, so a
    // caller must look at the return value first.
    EXPECT_EQ(status->linkValid, 1);
}

}  // namespace
