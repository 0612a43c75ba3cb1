/*
 * Turns a device's link record into the "link_status" and "port_status" members, each in two ways:
 * as a nlohmann::json tree and as text through IndentedJsonText. Both ways share the row table and
 * the functions that turn codes into texts, so the values agree. What they do not share is the
 * order: the tree sorts its members, while the text functions must name them in ascending order
 * themselves. A member added to one way therefore has to be added to the other, at its sorted
 * place.
 */
#include "status/linkstatusjson.h"

#include "status/capabilitybits.h"
#include "status/jsonkeys.h"
#include "status/sfpstatusjson.h"

#include <functional>
#include <string>

namespace {

// Only the Down code counts as no link. A port whose speed is reported as unknown is taken to be
// up.
bool isDown(const NerivoAPIPortLink& port) {
    return port.speed == NerivoAPILinkSpeed_Down;
}

// Inline, traffic passes only when both ports carry it; as a span port one
// side is enough.
const char* linkStateText(bool inlineMode, bool upA, bool upB) {
    // With port A up and port B down, inline mode gives "Down" and span mode gives "Up".
    const bool up = inlineMode ? (upA && upB) : (upA || upB);
    return up ? "Up" : "Down";
}

void writePortLink(nlohmann::json& object, const NerivoAPIPortLink& port) {
    // Discards whatever the member held. The first subscript on a null value turns it into an
    // object.
    object = nullptr;
    object[jsonkey::mode] = portModeText(port.mode);
    object[jsonkey::speed] = linkSpeedText(port.speed);
    object[jsonkey::duplex] = duplexText(port.duplex);
}

void writePortLinkText(IndentedJsonText& object, const NerivoAPIPortLink& port) {
    object.openObject();
    // Duplex, mode, speed is the ascending key order, which the tree version gets from its map
    // whatever the order of its assignments.
    object.key(jsonkey::duplex).text(duplexText(port.duplex));
    object.key(jsonkey::mode).text(portModeText(port.mode));
    object.key(jsonkey::speed).text(linkSpeedText(port.speed));
    object.close();
}

void writeRj45PortsStatus(nlohmann::json& linkStatus, const NerivoAPILinkStatus& link) {
    // The reference stays good while further members are added to linkStatus, because the
    // library's default object is a std::map and inserting does not move its elements.
    nlohmann::json& ports = linkStatus[jsonkey::rj45_ports_status] = nullptr;
    ports[jsonkey::ports_count] = std::to_string(link.portsCount);
    // The subscript creates the member as null and hands it over by reference, so writePortLink
    // fills it in place.
    writePortLink(ports[jsonkey::rj45_port_a_status], link.portA);
    writePortLink(ports[jsonkey::rj45_port_b_status], link.portB);
}

// One port's view of the PHY: its register state and its link.
struct PhyPort {
    // Both fields are references into the caller's record. A PhyPort must not outlive the
    // StatsThreadInfo it was made from.
    const NerivoAPIPhyPortStatus& phy;
    const NerivoAPIPortLink& link;
};

using PhyValue = std::function<std::string(const PhyPort&)>;

// One row for both ports: value is called once with port A and once with port B, so a row's rule
// cannot differ between the two.
struct PortStatusRow {
    const char* type;
    const char* label;
    PhyValue value;
};

PhyValue yesNo(int32_t NerivoAPIPhyPortStatus::*member) {
    // Only the member pointer is captured, and the port is supplied at each call, so one function
    // object serves all devices.
    return [member](const PhyPort& port) { return yesNoText(port.phy.*member); };
}

// The library writes 2 into the partner's abilities when it cannot
// negotiate; that is no ability at all, not an unknown one.
PhyValue ifCapable(int32_t NerivoAPIPhyPortStatus::*member) {
    return [member](const PhyPort& port) {
        // With lpAutoNegCapable at 1, an ability of 0 reads "No". With any other value there the
        // answer is "N/A" and the ability field is not looked at.
        return port.phy.lpAutoNegCapable == 1 ? yesNoText(port.phy.*member) : std::string("N/A");
    };
}

// The table's order is the order of the rows in both forms of the document, and both writers loop
// over the whole of it, so a row added here appears in each. The strings are literals, so the
// plain pointers stay valid. A row gets its value from yesNo for a plain flag, from ifCapable for
// what depends on the partner's negotiation, or from its own lambda for a special rule.
const PortStatusRow kPortStatusRows[] = {
    {"General Status", "Link", [](const PhyPort& port) { return std::string(isDown(port.link) ? "Down" : "Up"); }},
    {"General Status", "Master/Slave Resolution",
     [](const PhyPort& port) { return std::string(port.phy.masterSlaveResolution == 0 ? "Master" : "Slave"); }},
    {"Link Partner Status", "Link Partner Auto-Neg Capable", yesNo(&NerivoAPIPhyPortStatus::lpAutoNegCapable)},
    {"Link Partner Status", "Next Page Request", ifCapable(&NerivoAPIPhyPortStatus::nextPageRequest)},
    {"Link Partner Status", "Link Partner Next Page Capable", ifCapable(&NerivoAPIPhyPortStatus::lpNextPageCapable)},
    {"Link Partner Status", "Link Partner Acknowledge Capable", ifCapable(&NerivoAPIPhyPortStatus::lpAcknowledge)},
    {"Link Partner Status", "Link Partner Advertise 1000BASET_FDX", ifCapable(&NerivoAPIPhyPortStatus::lpAdv1000TFdx)},
    {"Link Partner Status", "Link Partner Advertise 1000BASET_HDX", ifCapable(&NerivoAPIPhyPortStatus::lpAdv1000THdx)},
    {"Link Partner Status", "Link Partner Advertise 100BASETX_FDX", ifCapable(&NerivoAPIPhyPortStatus::lpAdv100TxFdx)},
    {"Link Partner Status", "Link Partner Advertise 100BASETX_HDX", ifCapable(&NerivoAPIPhyPortStatus::lpAdv100TxHdx)},
    {"Link Partner Status", "Link Partner Advertise 10BASET_FDX", ifCapable(&NerivoAPIPhyPortStatus::lpAdv10TFdx)},
    {"Link Partner Status", "Link Partner Advertise 10BASET_HDX", ifCapable(&NerivoAPIPhyPortStatus::lpAdv10THdx)},
    {"Link Partner Status", "Link Partner Advertise Asymmetric Pause",
     ifCapable(&NerivoAPIPhyPortStatus::lpAsymmetricPause)},
    {"Link Partner Status", "Link Partner Advertise Symmetric Pause",
     ifCapable(&NerivoAPIPhyPortStatus::lpSymmetricPause)},
    {"Fault Status", "Parallel Decetion Fault", yesNo(&NerivoAPIPhyPortStatus::parallelDetectionFault)},
    {"Fault Status", "Remote Fault", yesNo(&NerivoAPIPhyPortStatus::remoteFault)},
    // Without a link there is no master/slave negotiation to fail.
    {"Fault Status", "Master/Slave Fault",
     [](const PhyPort& port) {
         // The link is tested before the register, so a fault flag on a port that is down does not
         // show.
         return isDown(port.link) ? std::string("N/A") : yesNoText(port.phy.masterSlaveFault);
     }},
    {"Fault Status", "Local Receiver Fault", yesNo(&NerivoAPIPhyPortStatus::localReceiverStatus)},
    {"Fault Status", "Remote Receiver Fault", yesNo(&NerivoAPIPhyPortStatus::remoteReceiverStatus)},
    {"Fault Status", "Idle Entry Count",
     [](const PhyPort& port) { return std::to_string(port.phy.idleErrorCount); }},
    {"Fault Status", "100BASETX Lock Error", yesNo(&NerivoAPIPhyPortStatus::tx100LockError)},
    {"Fault Status", "100BASETX Receive Error", yesNo(&NerivoAPIPhyPortStatus::tx100ReceiveError)},
    {"Fault Status", "100BASETX Transmit Error", yesNo(&NerivoAPIPhyPortStatus::tx100TransmitError)},
    {"Fault Status", "100BASETX SSD Error", yesNo(&NerivoAPIPhyPortStatus::tx100SsdError)},
    {"Fault Status", "100BASETX ESD Error", yesNo(&NerivoAPIPhyPortStatus::tx100EsdError)},
    {"Fault Status", "1000BASET Lock Error", yesNo(&NerivoAPIPhyPortStatus::t1000LockError)},
    {"Fault Status", "1000BASET Receive Error", yesNo(&NerivoAPIPhyPortStatus::t1000ReceiveError)},
    {"Fault Status", "1000BASETX Transmit Error", yesNo(&NerivoAPIPhyPortStatus::t1000TransmitError)},
    {"Fault Status", "1000BASETX SSD Error", yesNo(&NerivoAPIPhyPortStatus::t1000SsdError)},
    {"Fault Status", "1000BASETX ESD Error", yesNo(&NerivoAPIPhyPortStatus::t1000EsdError)},
    {"Fault Status", "1000BASETX Carrier Extension Error",
     yesNo(&NerivoAPIPhyPortStatus::t1000CarrierExtensionError)},
};

// With both kinds of state the modules decide.
const char* deviceLinkStateText(const StatsThreadInfo& info) {
    const NerivoAPILinkStatus& link = info.link_status;
    // Every state other than On is treated as span mode.
    const bool inlineMode = info.features.InlineMode == NerivoAPIState_On;
    // Valid module data hides the RJ45 state here: with sfpValid set and no module present the
    // result is "Down", even if both copper ports have a link.
    if (link.sfpValid) {
        return linkStateText(inlineMode, link.sfp[0].present != 0, link.sfp[1].present != 0);
    }
    return linkStateText(inlineMode, !isDown(link.portA), !isDown(link.portB));
}

}  // namespace

void writeLinkStatus(nlohmann::json& device, const StatsThreadInfo& info) {
    const NerivoAPILinkStatus& link = info.link_status;
    // With neither kind of state the member is left out altogether, not written as null.
    if (!link.linkValid && !link.sfpValid) {
        return;
    }
    nlohmann::json& linkStatus = device[jsonkey::link_status] = nullptr;
    linkStatus[jsonkey::device_link_status] = deviceLinkStateText(info);
    if (link.linkValid) {
        writeRj45PortsStatus(linkStatus, link);
    }
    if (link.sfpValid) {
        writeSfpPortsStatus(linkStatus, info);
    }
}

void writePortStatus(nlohmann::json& device, const StatsThreadInfo& info) {
    if (!(info.capabilities & capability::Rj45Phy)) {
        return;
    }
    // Starts as null, and the first push_back turns it into an array. The text version mirrors
    // this with openArray(true).
    nlohmann::json& rows = device[jsonkey::port_status] = nullptr;
    const PhyPort portA{info.link_status.phy[0], info.link_status.portA};
    const PhyPort portB{info.link_status.phy[1], info.link_status.portB};
    for (const PortStatusRow& row : kPortStatusRows) {
        appendPortStatusRow(rows, row.type, row.label, row.value(portA), row.value(portB));
    }
}

void writeLinkStatusText(IndentedJsonText& device, const StatsThreadInfo& info) {
    const NerivoAPILinkStatus& link = info.link_status;
    if (!link.linkValid && !link.sfpValid) {
        return;
    }
    // An alias, not a second writer: key returns the writer itself, so device and linkStatus
    // append to the same string and share one nesting depth. The names only show which object is
    // open.
    IndentedJsonText& linkStatus = device.key(jsonkey::link_status);
    linkStatus.openObject();
    linkStatus.key(jsonkey::device_link_status).text(deviceLinkStateText(info));
    if (link.linkValid) {
        // The member names in this object ascend from ports_count to rj45_port_b_status. It has to
        // be closed before the SFP member can follow as its sibling.
        linkStatus.key(jsonkey::rj45_ports_status).openObject();
        linkStatus.key(jsonkey::ports_count).text(std::to_string(link.portsCount));
        writePortLinkText(linkStatus.key(jsonkey::rj45_port_a_status), link.portA);
        writePortLinkText(linkStatus.key(jsonkey::rj45_port_b_status), link.portB);
        linkStatus.close();
    }
    if (link.sfpValid) {
        writeSfpPortsStatusText(linkStatus, info);
    }
    linkStatus.close();
}

void writePortStatusText(IndentedJsonText& device, const StatsThreadInfo& info) {
    if (!(info.capabilities & capability::Rj45Phy)) {
        return;
    }
    IndentedJsonText& rows = device.key(jsonkey::port_status);
    rows.openArray(true);
    const PhyPort portA{info.link_status.phy[0], info.link_status.portA};
    const PhyPort portB{info.link_status.phy[1], info.link_status.portB};
    for (const PortStatusRow& row : kPortStatusRows) {
        rows.openObject();
        // Label comes before type here, unlike in the table, because the keys must ascend.
        rows.key(jsonkey::label).text(row.label);
        rows.key(jsonkey::type).text(row.type);
        rows.key(jsonkey::value_a).text(row.value(portA));
        rows.key(jsonkey::value_b).text(row.value(portB));
        rows.close();
    }
    rows.close();
}

void appendPortStatusRow(nlohmann::json& rows, const std::string& type, const std::string& label,
                         const std::string& valueA, const std::string& valueB) {
    // A fresh object per row, moved into the array at the end. The rows argument must be null or
    // an array, since push_back throws on other JSON types.
    nlohmann::json row = nlohmann::json::object();
    row[jsonkey::type] = type;
    row[jsonkey::label] = label;
    row[jsonkey::value_a] = valueA;
    row[jsonkey::value_b] = valueB;
    rows.push_back(std::move(row));
}

std::string yesNoText(int32_t value, const std::string& yes, const std::string& no) {
    // Library fields are integers and can hold more than 0 and 1; a 2, for example, gives
    // "Unknown" even when the caller passes its own yes and no texts.
    switch (value) {
    case 1: return yes;
    case 0: return no;
    default: return "Unknown";
    }
}

std::string portModeText(int32_t mode) {
    switch (mode) {
    case 0: return "Inline";
    case 1: return "Span";
    default: return "Unknown";
    }
}

std::string linkSpeedText(int32_t speed) {
    switch (speed) {
    case NerivoAPILinkSpeed_10M: return "10Mbps";
    case NerivoAPILinkSpeed_100M: return "100Mbps";
    case NerivoAPILinkSpeed_1G: return "1Gbps";
    case NerivoAPILinkSpeed_10G: return "10Gbps";
    // The library's own unknown code and a code missing from this list give different texts,
    // "Unknown" and "Unknown Value", so the two cases can be told apart in the document.
    case NerivoAPILinkSpeed_Unknown: return "Unknown";
    case NerivoAPILinkSpeed_Down: return "Down";
    default: return "Unknown Value";
    }
}

std::string duplexText(int32_t duplex) {
    switch (duplex) {
    // Zero stands for full duplex, so the field cannot be read as a "full duplex" flag.
    case 0: return "Full Duplex";
    case 1: return "Half Duplex";
    default: return "Unknown";
    }
}
