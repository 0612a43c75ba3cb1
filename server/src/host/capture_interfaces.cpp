// The host's capture interfaces as the running server sees them: every
// adapter but those of the connected devices.

#include "host/networkinterface.h"
#include "devices/statsthread.h"

bool NetworkInterface::isValid() const { return isValid(StatsThread::device_macs()); }

std::vector<NetworkInterface> listCaptureInterfaces() { return listCaptureInterfaces(StatsThread::device_macs()); }

std::string captureInterfacesToJson() { return captureInterfacesToJson(StatsThread::device_macs()); }
