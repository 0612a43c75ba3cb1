/*
 * Logs why the process ends when a fatal Qt message or an exit() cuts it short. FatalEndLog
 * installs a Qt message handler and an atexit hook, which share one atomic logger pointer.
 * Whichever runs first takes the pointer and leaves null, so the end is logged once. The
 * destructor clears it too, which keeps the hook silent after an orderly end.
 */
#include "core/manager_end_log.h"

#include "log/tablogger.h"

#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<TabLogger*> watchedLogger{nullptr};
QtMessageHandler previousHandler = nullptr;
// The last warning before an exit from inside: Qt says why before it exits.
std::mutex lastWarningMutex;
QString lastWarning;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        if (TabLogger* logger = watchedLogger.exchange(nullptr)) {
            logManagerEnd(logger, QStringLiteral("fatal error: %1").arg(message));
        }
    } else if (type == QtWarningMsg || type == QtCriticalMsg) {
        // Qt may call the handler from several threads at once, and a QString assignment is not
        // atomic.
        const std::lock_guard<std::mutex> lock(lastWarningMutex);
        lastWarning = message;
    }
    // Every message is passed on, so installing this handler does not swallow the usual output.
    previousHandler(type, context, message);
}

void onExit() {
    TabLogger* logger = watchedLogger.exchange(nullptr);
    if (logger == nullptr) {
        return;  // an orderly end: main's scope was left first
    }
    const std::lock_guard<std::mutex> lock(lastWarningMutex);
    logManagerEnd(logger, lastWarning.isEmpty()
                              ? QStringLiteral("exit from inside while the window was open")
                              : QStringLiteral("exit from inside while the window was open, after: %1").arg(lastWarning));
}

}  // namespace

void logManagerEnd(TabLogger* logger, const QString& cause) {
    // A fatal error may come from a worker thread.
    if (QThread::currentThread() == logger->thread()) {
        MANAGER_LOG(logger, LogNormal, "The manager ends: %s", qUtf8Printable(cause));
    } else {
        logger->logOutsideView(LogNormal, __FILE__, __LINE__, "The manager ends: %s", qUtf8Printable(cause));
    }
}

FatalEndLog::FatalEndLog(TabLogger* logger) {
    // An atexit registration cannot be withdrawn, so the static makes it once per process, however
    // many FatalEndLog objects follow one another.
    static const bool exitWatched = std::atexit(onExit) == 0;
    (void)exitWatched;
    previousHandler = qInstallMessageHandler(onQtMessage);
    watchedLogger = logger;
}

FatalEndLog::~FatalEndLog() {
    watchedLogger = nullptr;
    qInstallMessageHandler(previousHandler);
}
