#pragma once

// One firmware update: starts it in the library, reports its progress once a
// second while it runs, then its result.

#include "device/statsthreadinfo.h"

#include <QThread>

class UpdateThread : public QThread {
    Q_OBJECT

public:
    explicit UpdateThread(QObject* parent = nullptr);

    void setInfo(const StatsThreadInfo& info) { info_ = info; }

    static constexpr unsigned long kPollMilliseconds = 1000;

signals:
    void signal_update_progress(StatsThreadInfo info);
    void signal_update_status(StatsThreadInfo info);

protected:
    void run() override;

private:
    StatsThreadInfo info_{};
};
