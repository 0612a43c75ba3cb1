/*
 * Lists process names from /proc, or from a replacement held in one function-local static.
 * ProcessNamesOverride swaps its source in and puts the earlier one back when destroyed, so nested
 * overrides must end in reverse order.
 */
#include "suite/process_names.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace {

// Returned by reference so that the override can exchange the stored function itself; it is empty
// until a source is set.
std::function<QStringList()>& namesSource() {
    static std::function<QStringList()> source;
    return source;
}

}  // namespace

QStringList systemProcessNames() {
    QStringList names;
    const QDir processes(QStringLiteral("/proc"));
    for (const QString& entry : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        // Only the success flag matters: a numeric directory name marks a process.
        entry.toLongLong(&isProcess);
        if (!isProcess) {
            continue;
        }
        // A process may end between the listing and the read.
        QFile comm(processes.filePath(entry + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) {
            names.append(QString::fromLocal8Bit(comm.readAll()).trimmed());
        }
    }
    return names;
}

QStringList runningProcessNames() {
    const auto& source = namesSource();
    return source ? source() : systemProcessNames();
}

// Keeps the source that was active before, which may be the empty one or that of an outer
// override.
ProcessNamesOverride::ProcessNamesOverride(std::function<QStringList()> source)
    : previous_(std::exchange(namesSource(), std::move(source))) {}

ProcessNamesOverride::~ProcessNamesOverride() { namesSource() = std::move(previous_); }
