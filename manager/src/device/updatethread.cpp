/*
 * Starts one firmware update and polls it on this thread until the answer is no longer -13; that
 * last answer becomes the result.
 */
#include "device/updatethread.h"

#include <QString>

#include <string>

UpdateThread::UpdateThread(QObject* parent) : QThread(parent) {}

void UpdateThread::run() {
    // The window stored the path in the local 8-bit encoding.
    QString path = QString::fromLocal8Bit(info_.firmwarePath);
    std::u16string widePath = path.toStdU16String();
    info_.updateResult =
        NerivoAPIFirmwareUpdateStart(info_.deviceId(), reinterpret_cast<const NerivoAPIWideChar*>(widePath.c_str()));
    // A refused start reports a status alone, with no progress signal before it.
    if (info_.updateResult != 0) {
        info_.updateSuccess = 0;
        emit signal_update_status(info_);
        return;
    }
    NerivoAPIRet polled = 0;
    int32_t progress = 0;
    for (;;) {
        polled = NerivoAPIFirmwareUpdateGetProgress(info_.deviceId(), &progress);
        info_.updateProgress = progress;
        // -13 is the library's "Try Again", taken here as still running; other codes, 0 included,
        // end the loop.
        if (polled != -13) {
            break;
        }
        emit signal_update_progress(info_);
        msleep(kPollMilliseconds);
    }
    info_.updateResult = polled;
    info_.updateSuccess = polled == 0 ? 1 : 0;
    emit signal_update_progress(info_);
    emit signal_update_status(info_);
}
