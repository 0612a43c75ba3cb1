// The single-device commands of the session.

#include "session/ambrelsession.h"

#include "devices/statsthread.h"

StatsThreadInfo AmbrelSession::getDeviceInfo(const std::string& macText) const {
    StatsThreadInfo wanted;
    wanted.handle = StatsThread::get_device_handle(macText);
    StatsThreadInfo fresh;
    StatsThread::get_iface_status(wanted, fresh);
    return fresh;
}
