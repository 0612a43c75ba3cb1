/*
 * Turns the raw PHY reply for two ports into separate status fields. splitPhyReply cuts the reply
 * into 16-bit words per port, and decodePhyPortStatus then reads single bits of one port's words
 * through two tables that pair a status field with a word and a bit. Fields that depend on the
 * partner's abilities or on the link speed, which the caller passes in, get 2 when they do not
 * apply. Nothing is kept between calls.
 */
#include "phy_status.h"

#include "byte_codec.h"

namespace nerivo::detail {

namespace {

constexpr int32_t kNotApplicable = 2;

// The values index PhyWords, so they must follow the order of the words in the reply.
enum Register : size_t {
    PartnerAbility = 0,
    Expansion = 1,
    GigabitStatus = 2,
    Errors100 = 3,
    Errors1000 = 4,
};

struct Bit {
    int32_t NerivoAPIPhyPortStatus::*member;
    Register word;
    unsigned bit;
};

using Phy = NerivoAPIPhyPortStatus;

// What the partner announced; meaningless unless it can auto-negotiate.
constexpr Bit kPartnerBits[] = {
    {&Phy::lpNextPageCapable, Expansion, 3},      {&Phy::nextPageRequest, PartnerAbility, 15},
    {&Phy::lpAcknowledge, PartnerAbility, 14},    {&Phy::lpAdv1000TFdx, GigabitStatus, 11},
    {&Phy::lpAdv1000THdx, GigabitStatus, 10},     {&Phy::lpAdv100TxFdx, PartnerAbility, 8},
    {&Phy::lpAdv100TxHdx, PartnerAbility, 7},     {&Phy::lpAdv10TFdx, PartnerAbility, 6},
    {&Phy::lpAdv10THdx, PartnerAbility, 5},       {&Phy::lpAsymmetricPause, PartnerAbility, 11},
    {&Phy::lpSymmetricPause, PartnerAbility, 10},
};

constexpr Bit kStatusBits[] = {
    {&Phy::lpAutoNegCapable, Expansion, 0},         {&Phy::parallelDetectionFault, Expansion, 4},
    {&Phy::remoteFault, PartnerAbility, 13},        {&Phy::localReceiverStatus, GigabitStatus, 13},
    {&Phy::remoteReceiverStatus, GigabitStatus, 12}, {&Phy::tx100LockError, Errors100, 14},
    {&Phy::tx100ReceiveError, Errors100, 11},       {&Phy::tx100TransmitError, Errors100, 10},
    {&Phy::tx100SsdError, Errors100, 9},            {&Phy::tx100EsdError, Errors100, 8},
    {&Phy::t1000LockError, Errors1000, 14},         {&Phy::t1000ReceiveError, Errors1000, 11},
    {&Phy::t1000TransmitError, Errors1000, 10},     {&Phy::t1000SsdError, Errors1000, 9},
    {&Phy::t1000EsdError, Errors1000, 8},           {&Phy::t1000CarrierExtensionError, Errors1000, 7},
    {&Phy::word4Bit5, Errors1000, 5},
};

int32_t bitOf(const PhyWords& words, const Bit& bit) { return (words[bit.word] >> bit.bit) & 1; }

}  // namespace

std::array<PhyWords, 2> splitPhyReply(const uint8_t (&reply)[kPhyReplySize]) {
    std::array<PhyWords, 2> ports{};
    for (size_t port = 0; port < ports.size(); ++port) {
        for (size_t word = 0; word < ports[port].size(); ++word) {
            // Each port takes 10 bytes: word 2 of port 1 is read at offset 10 + 4 = 14.
            ports[port][word] = loadLE<uint16_t>(reply + port * 10 + word * 2);
        }
    }
    return ports;
}

NerivoAPIPhyPortStatus decodePhyPortStatus(const PhyWords& words, NerivoAPILinkSpeed speed) {
    NerivoAPIPhyPortStatus status{};
    // This table goes first because it fills lpAutoNegCapable, which the partner loop below tests.
    for (const Bit& bit : kStatusBits) {
        status.*bit.member = bitOf(words, bit);
    }
    for (const Bit& bit : kPartnerBits) {
        status.*bit.member = status.lpAutoNegCapable ? bitOf(words, bit) : kNotApplicable;
    }
    const uint16_t gigabit = words[GigabitStatus];
    // Master/slave is resolved only on a 1000 Mb/s link; 0 master, 1 slave.
    status.masterSlaveResolution = speed == NerivoAPILinkSpeed_1G ? ((gigabit >> 14) & 1 ? 0 : 1) : kNotApplicable;
    // The fault bit counts at any speed except Down, unlike the resolution above. At 1 Gb/s a word
    // of 0x4005 gives master (0), no fault (0) and an idle error count of 5.
    status.masterSlaveFault = speed == NerivoAPILinkSpeed_Down ? kNotApplicable : (gigabit >> 15) & 1;
    status.idleErrorCount = static_cast<uint8_t>(gigabit & 0xFF);
    return status;
}

}  // namespace nerivo::detail
