/*
 * Finds a process by group and name by reading the stat file of each numeric entry in /proc, then
 * kills the first match. Processes come and go during the scan, so an entry that cannot be read or
 * parsed is skipped and is not treated as an error.
 */
#include "suite/group_processes.h"

#include <QDir>
#include <QFile>

#include <signal.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct ProcessEntry {
    QByteArray name;
    pid_t group = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid pgrp ..."; the name may hold
// blanks and parentheses, so it ends at the last ')'.
std::optional<ProcessEntry> readEntry(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray stat = file.read(4096);
    const int open = stat.indexOf('(');
    const int close = stat.lastIndexOf(')');
    if (open < 0 || close < open) {
        return std::nullopt;
    }
    // Skips the ")" and the blank after it, so the fields count from the state. "812 (java) S 1
    // 800" gives "S", "1" and "800", hence the name java and the group 800.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3) {
        return std::nullopt;
    }
    return ProcessEntry{stat.mid(open + 1, close - open - 1), static_cast<pid_t>(fields[2].toLong())};
}

std::vector<pid_t> processIds() {
    std::vector<pid_t> ids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toLong(&number));
        if (number) {
            ids.push_back(pid);
        }
    }
    // The listing is ordered as text, where "1000" comes before "999"; sorting the numbers makes
    // the first match the lowest process id.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

pid_t killFirstOfGroupNamed(const QByteArray& name, pid_t group) {
    if (group <= 0) {
        return 0;
    }
    const QByteArray wanted = name.toUpper();
    for (pid_t pid : processIds()) {
        const auto entry = readEntry(pid);
        if (entry && entry->group == group && entry->name.toUpper().contains(wanted)) {
            // The search ends at the first match even when the kill fails, and 0 is returned then
            // as well.
            return ::kill(pid, SIGKILL) == 0 ? pid : 0;
        }
    }
    return 0;
}
