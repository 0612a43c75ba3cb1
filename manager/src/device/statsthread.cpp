/*
 * Carries out device requests against the library and turns its answers into signals. A request
 * slot gets its StatsThreadInfo by value, calls the library with deviceId() and, where there is
 * something to report, emits the record. The library's callbacks take a shorter path: they emit
 * directly from the library's thread. Firmware updates leave the worker: an UpdateThread polls,
 * and its signals return through two relay slots. Connect the signals before initialize(), which
 * lets the announcements begin.
 */
#include "device/statsthread.h"

#include "core/ntp_server.h"
#include "device/updatethread.h"
#include "sntp_client.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr NerivoAPICapabilities kReadsSettings = 0x1;
constexpr NerivoAPICapabilities kTiming = 0x8;
constexpr NerivoAPICapabilities kStatisticsLayout1 = 0x100;
constexpr NerivoAPICapabilities kStatisticsLayout2 = 0x200;
constexpr NerivoAPITimeSource kTimeSourceSntp = 5;
constexpr unsigned long kSntpRetryMilliseconds = 100;

// The reads that announce a device: type, capabilities, MAC, versions and,
// when the type has settings, its features. False at the first failure.
bool readIdentity(StatsThreadInfo& info) {
    // The type must be read first, because the capabilities are looked up from it and not from the
    // device.
    if (NerivoAPIGetDeviceType(info.deviceId(), &info.deviceType) != 0) return false;
    info.capabilities = NerivoAPIGetDeviceCapabilities(info.deviceType);
    if (NerivoAPIGetDeviceMAC(info.deviceId(), info.mac) != 0) return false;
    return NerivoAPIGetVersions(info.deviceId(), &info.versions) == 0;
}

// Stops with false at the first failing read and leaves the record half filled, so a caller must
// drop it then. Parts that the capabilities exclude keep the zeros from forDevice().
bool readStatus(StatsThreadInfo& info) {
    const uint32_t id = info.deviceId();
    if (!readIdentity(info)) return false;
    const bool settings = (info.capabilities & kReadsSettings) != 0;
    if (settings && (NerivoAPIGetDeviceFeatures(id, &info.features) != 0 ||
                     NerivoAPIGetDevicePortsSpeed(id, &info.portsSpeed) != 0 ||
                     NerivoAPIGetLinkStatus(id, &info.linkStatus) != 0 ||
                     NerivoAPIGetDeviceExtraInfo(id, &info.extraInfo) != 0)) {
        return false;
    }
    if ((info.capabilities & (kStatisticsLayout1 | kStatisticsLayout2)) != 0 &&
        NerivoAPIGetStatistics(id, &info.statistics) != 0) {
        return false;
    }
    if ((info.capabilities & kTiming) != 0 && NerivoAPIGetTimingStatus(id, &info.timingStatus) != 0) {
        return false;
    }
    // Last, after statistics and timing.
    return !settings || NerivoAPIDiskDumpGetStatus(id, &info.diskDumpStatus) == 0;
}

}  // namespace

// The parent must be null for the move to succeed, since Qt refuses to move an object that has
// one.
StatsThread::StatsThread(QObject* parent)
    : QObject(parent),
      thread_(std::make_unique<QThread>()),
      sntpQuery_([](uint32_t& seconds, uint32_t& nanoseconds) {
          return sntpGetTimeAt(ntpServerSetting(), seconds, nanoseconds);
      }) {
    thread_->start(QThread::InheritPriority);
    moveToThread(thread_.get());
}

StatsThread::~StatsThread() {
    // quit() lets a slot that is already running finish and wait() returns after it; from then on
    // this thread can use updates_ without a lock.
    thread_->quit();
    thread_->wait();
    // An update thread polls the library until its flash ends: the library
    // stays up until then. Their deferred deletion can no longer run on the
    // stopped thread.
    for (QPointer<UpdateThread>& update : updates_) {
        if (update) {
            update->wait();
            delete update.data();
        }
    }
    NerivoAPIUninitialize();
    // The library keeps its callback registry across initialisations: a
    // later worker in this process would otherwise be refused, and this one
    // called after its end.
    NerivoAPIRemoveNewDeviceCallback(&StatsThread::newDeviceCallback);
    NerivoAPIRemoveDeviceGoneCallback(&StatsThread::deviceGoneCallback);
}

void StatsThread::initialize() {
    // Registered before initialisation, so the announcements of devices already connected find a
    // receiver.
    NerivoAPIAddNewDeviceCallback(&StatsThread::newDeviceCallback, this);
    NerivoAPIAddDeviceGoneCallback(&StatsThread::deviceGoneCallback, this);
    NerivoAPIInitialize();
}

void StatsThread::setSntpQuery(SntpQuery query) { sntpQuery_ = std::move(query); }

// Here user is the pointer that initialize() registered. A device whose identity or features
// cannot be read is not announced, and this call makes no second attempt.
void StatsThread::newDeviceCallback(NerivoAPIDeviceHandle handle, void* user) {
    qDebug("New device\n");
    StatsThreadInfo info = StatsThreadInfo::forDevice(static_cast<int64_t>(handle));
    if (!readIdentity(info)) return;
    if ((info.capabilities & kReadsSettings) != 0 && NerivoAPIGetDeviceFeatures(info.deviceId(), &info.features) != 0) {
        return;
    }
    emit static_cast<StatsThread*>(user)->signal_add_iface(info);
}

void StatsThread::deviceGoneCallback(NerivoAPIDeviceHandle handle, void* user) {
    qDebug("Device Gone\n");
    // The device can no longer be read, so the record holds its handle and zeros: receivers have
    // to match on the handle.
    emit static_cast<StatsThread*>(user)->signal_del_iface(StatsThreadInfo::forDevice(static_cast<int64_t>(handle)));
}

void StatsThread::slot_get_iface_status(StatsThreadInfo info) {
    // Starts from a zeroed record, so nothing else the request carried comes back in the answer.
    StatsThreadInfo status = StatsThreadInfo::forDevice(info.handle);
    if (readStatus(status)) {
        emit signal_status(status);
    }
}

void StatsThread::slot_get_features(StatsThreadInfo info) {
    if (NerivoAPIGetDeviceFeatures(info.deviceId(), &info.features) != 0 ||
        NerivoAPIGetDevicePortsSpeed(info.deviceId(), &info.portsSpeed) != 0) {
        return;
    }
    emit signal_features(info);
}

void StatsThread::slot_set_features(StatsThreadInfo info) {
    if (NerivoAPISetDeviceFeatures(info.deviceId(), &info.features) != 0) {
        return;
    }
    NerivoAPISetDevicePortsSpeed(info.deviceId(), &info.portsSpeed);
}

void StatsThread::slot_save_features(StatsThreadInfo info) {
    emit signal_features_saved(info, NerivoAPISaveDeviceFeatures(info.deviceId()));
}

// Reads all features, replaces the one index and writes them back, so the device's other features
// keep their current values. A failed step skips the later ones: after a failed read nothing is
// written or saved. The answer carries the request's record, not the features just read.
void StatsThread::slot_set_hw_firmware(StatsThreadInfo info) {
    NerivoAPIDeviceFeatures features{};
    NerivoAPIRet result = NerivoAPIGetDeviceFeatures(info.deviceId(), &features);
    if (result == 0) {
        features.HWFirmwareId = info.features.HWFirmwareId;
        result = NerivoAPISetDeviceFeatures(info.deviceId(), &features);
    }
    if (result == 0) {
        result = NerivoAPISaveDeviceFeatures(info.deviceId());
    }
    emit signal_hw_firmware_set(info, result);
}

void StatsThread::slot_restart_device(StatsThreadInfo info) { NerivoAPIRestartDevice(info.deviceId()); }

// Frees the path with free(), so it must come from malloc or a relative, and the same pointer must
// not travel in two requests.
void StatsThread::slot_dd_set_config(StatsThreadInfo info) {
    NerivoAPIDiskDumpSetConfig(info.deviceId(), &info.diskDumpConfig);
    // This request owns the path, whatever the library answered.
    std::free(const_cast<NerivoAPIWideChar*>(info.diskDumpConfig.capturePath));
}

void StatsThread::slot_dd_start(StatsThreadInfo info) { NerivoAPIDiskDumpStart(info.deviceId()); }

void StatsThread::slot_dd_stop(StatsThreadInfo info) { NerivoAPIDiskDumpStop(info.deviceId()); }

// Blocks the worker until it has an answer: ten failures sleep 100 ms each, the last included, so
// giving up costs at least a second during which other requests wait. On false, time is left as it
// was.
bool StatsThread::querySntpTime(NerivoAPITimingTime& time) {
    for (int attempt = 0; attempt < kSntpAttempts; ++attempt) {
        uint32_t seconds = 0;
        uint32_t nanoseconds = 0;
        // The bounds themselves are accepted: 150000000 ns is refused and tried again, 200000000
        // and 700000000 pass, 700000001 does not.
        if (sntpQuery_(seconds, nanoseconds) < 0) {
            qDebug("Failed to get time from SNTP, retrying\n");
        } else if (nanoseconds < kSntpEarliestNanoseconds || nanoseconds > kSntpLatestNanoseconds) {
            qDebug("SNTP : second boundary too close, retrying\n");
        } else {
            qDebug("Successfuly received SNTP time\n");
            time.seconds = seconds;
            time.nanoseconds = nanoseconds;
            return true;
        }
        QThread::msleep(kSntpRetryMilliseconds);
    }
    return false;
}

void StatsThread::slot_timing_resync(StatsThreadInfo info) {
    if (info.timingTime.source == kTimeSourceSntp && !querySntpTime(info.timingTime)) {
        emit signal_sntp_failed(QStringLiteral("Failed to get time from SNTP server"));
        return;
    }
    NerivoAPISetTimingTime(info.deviceId(), &info.timingTime);
}

void StatsThread::slot_set_v2counterconfig(StatsThreadInfo info) {
    NerivoAPISetCounterV2(info.deviceId(), &info.counterConfig);
}

void StatsThread::slot_get_simple_filter(StatsThreadInfo info) {
    if (NerivoAPIGetPacketFilter(info.deviceId(), &info.simpleFilter) == 0) {
        emit signal_simple_filter(info);
    }
}

void StatsThread::slot_get_DPI_filter(StatsThreadInfo info) {
    if (NerivoAPIGetDpiFilter(info.deviceId(), &info.dpiFilter) == 0) {
        emit signal_DPI_filter(info);
    }
}

void StatsThread::slot_set_simple_filter(StatsThreadInfo info) {
    NerivoAPISetPacketFilter(info.deviceId(), &info.simpleFilter);
}

void StatsThread::slot_set_DPI_filter(StatsThreadInfo info) { NerivoAPISetDpiFilter(info.deviceId(), &info.dpiFilter); }

void StatsThread::slot_save_simple_filter(StatsThreadInfo info) { NerivoAPISavePacketFilter(info.deviceId()); }

void StatsThread::slot_save_DPI_filter(StatsThreadInfo info) { NerivoAPISaveDpiFilter(info.deviceId()); }

void StatsThread::slot_update_start(StatsThreadInfo info) { startUpdateThread(info); }

// The connections and the info must be in place before start(), because run() reads the info at
// once and may report a refusal immediately. The signals are emitted on the update's thread, so
// the relay slots are queued to the worker.
bool StatsThread::startUpdateThread(StatsThreadInfo info) {
    auto* update = new UpdateThread();  // deletes itself when finished (or here, at the end)
    connect(update, SIGNAL(finished()), update, SLOT(deleteLater()));
    connect(update, SIGNAL(signal_update_status(StatsThreadInfo)), this, SLOT(slot_update_status(StatsThreadInfo)));
    connect(update, SIGNAL(signal_update_progress(StatsThreadInfo)), this,
            SLOT(slot_update_progress(StatsThreadInfo)));
    update->setInfo(info);
    // Finished and deleted updates have become null pointers; removing them keeps the list to
    // those the destructor may still have to wait for.
    updates_.erase(std::remove_if(updates_.begin(), updates_.end(), [](const auto& u) { return u.isNull(); }),
                   updates_.end());
    updates_.emplace_back(update);
    update->start(QThread::InheritPriority);
    return true;
}

void StatsThread::slot_update_progress(StatsThreadInfo info) { emit signal_update_progress(info); }

void StatsThread::slot_update_status(StatsThreadInfo info) { emit signal_update_status(info); }
