/*
 * Translates a port's link state and PHY registers into the words shown in three tables. The small
 * helpers hold the vocabulary, and phyTexts appends to three lists in which the position of a text
 * is its row. phyCellTexts builds the possible words from the same helpers, so a changed wording
 * there reaches the width calculation too. The crossover total is the one running value, and the
 * caller keeps it between calls.
 */
#include "status/phy_texts.h"

#include <array>

namespace {

constexpr int32_t kNotApplicable = 2;

// Only 1 counts as yes; any other value, negative ones included, reads as "No".
QString yesNo(int32_t value) { return value == 1 ? QStringLiteral("Yes") : QStringLiteral("No"); }

QString okNotOk(int32_t value) { return value == 1 ? QStringLiteral("OK") : QStringLiteral("Not OK"); }

QString notApplicable() { return QStringLiteral("N/A"); }

}  // namespace

bool linkIsDown(const NerivoAPIPortLink& link) { return link.speed == NerivoAPILinkSpeed_Down; }

QString linkText(const NerivoAPIPortLink& link) {
    // Any nonzero duplex value means half duplex. The text is used only for the four known speeds.
    const char* duplex = link.duplex != 0 ? "HDX" : "FDX";
    switch (link.speed) {
    case NerivoAPILinkSpeed_10M:
        return QString::asprintf("10Mbps %s", duplex);
    case NerivoAPILinkSpeed_100M:
        return QString::asprintf("100Mbps %s", duplex);
    case NerivoAPILinkSpeed_1G:
        return QString::asprintf("1Gbps %s", duplex);
    case NerivoAPILinkSpeed_10G:
        return QString::asprintf("10Gbps %s", duplex);
    case NerivoAPILinkSpeed_Down:
        return QStringLiteral("Down");
    default:
        return QStringLiteral("Unknown");
    }
}

PhyTexts phyTexts(const NerivoAPIPortLink& link, const NerivoAPIPhyPortStatus& phy) {
    const bool down = linkIsDown(link);
    PhyTexts texts;
    texts.link << linkText(link);
    // The resolution applies to 1 Gb/s links only; the library says 2 when
    // it does not.
    if (down || phy.masterSlaveResolution == kNotApplicable) {
        texts.link << notApplicable();
    } else {
        // 2 was handled above, so 0 is master and every remaining value shows as slave.
        texts.link << (phy.masterSlaveResolution == 0 ? QStringLiteral("Master") : QStringLiteral("Slave"));
    }

    // These are rows 2 to 12 of the partner table in display order; the auto-negotiation row goes
    // in front of them.
    const std::array<int32_t, 11> partnerAbilities = {
        phy.lpNextPageCapable, phy.nextPageRequest, phy.lpAcknowledge,  phy.lpAdv1000TFdx,
        phy.lpAdv1000THdx,     phy.lpAdv100TxFdx,   phy.lpAdv100TxHdx,  phy.lpAdv10TFdx,
        phy.lpAdv10THdx,       phy.lpAsymmetricPause, phy.lpSymmetricPause};
    texts.partner << yesNo(phy.lpAutoNegCapable);
    for (int32_t ability : partnerAbilities) {
        // A partner that does not auto-negotiate announces no abilities, so "No" would mislead and
        // all eleven rows show N/A.
        texts.partner << (phy.lpAutoNegCapable == 1 ? yesNo(ability) : notApplicable());
    }

    // These six rows come first and the eleven flags below complete the 17. Reordering the appends
    // would put texts beside the wrong row labels.
    texts.errors << yesNo(phy.parallelDetectionFault) << yesNo(phy.remoteFault)
                 << (down ? notApplicable() : yesNo(phy.masterSlaveFault)) << okNotOk(phy.localReceiverStatus)
                 << okNotOk(phy.remoteReceiverStatus) << QString::asprintf("%u", unsigned{phy.idleErrorCount});
    const std::array<int32_t, 11> errorFlags = {
        phy.tx100LockError,    phy.tx100ReceiveError,  phy.tx100TransmitError, phy.tx100SsdError,
        phy.tx100EsdError,     phy.t1000LockError,     phy.t1000ReceiveError,  phy.t1000TransmitError,
        phy.t1000SsdError,     phy.t1000EsdError,      phy.t1000CarrierExtensionError};
    for (int32_t flag : errorFlags) {
        texts.errors << yesNo(flag);
    }
    return texts;
}

// A new word in phyTexts that does not come from these helpers, as "Master" and "Slave" do not,
// must be added here by hand, or a column may be too narrow for it.
QStringList phyCellTexts() {
    QStringList texts = {notApplicable(), QStringLiteral("Master"), QStringLiteral("Slave"), yesNo(0), yesNo(1),
                         okNotOk(0),      okNotOk(1)};
    for (NerivoAPILinkSpeed speed : {NerivoAPILinkSpeed_10M, NerivoAPILinkSpeed_100M, NerivoAPILinkSpeed_1G,
                                     NerivoAPILinkSpeed_10G, NerivoAPILinkSpeed_Unknown, NerivoAPILinkSpeed_Down}) {
        // Down and unknown links ignore the duplex and so appear twice, which does not matter for
        // measuring widths.
        for (int32_t duplex : {0, 1}) {
            NerivoAPIPortLink link{};
            link.speed = speed;
            link.duplex = duplex;
            texts << linkText(link);
        }
    }
    return texts;
}

uint64_t nextMdiCrossoverTotal(uint64_t total, const NerivoAPIPortLink& link, const NerivoAPIPhyPortStatus& phy) {
    if (linkIsDown(link)) {
        return 0;
    }
    // A negative count wraps when converted to unsigned, and the unsigned addition then subtracts:
    // a total of 10 and a count of -3 give 7.
    return total + static_cast<uint64_t>(static_cast<int64_t>(phy.word4Bit5));
}
