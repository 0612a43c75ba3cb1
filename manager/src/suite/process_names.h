#pragma once

// The names of the processes that run on this machine, behind a seam so
// that tests can say which run.

#include <QStringList>

#include <functional>

// The kernel's name of every process (/proc/<pid>/comm).
QStringList systemProcessNames();

// What the suite page reads: the system's names unless a test set a source.
QStringList runningProcessNames();

// Replaces the source for its own lifetime (GUI thread only).
class ProcessNamesOverride {
public:
    explicit ProcessNamesOverride(std::function<QStringList()> source);
    ~ProcessNamesOverride();
    ProcessNamesOverride(const ProcessNamesOverride&) = delete;
    ProcessNamesOverride& operator=(const ProcessNamesOverride&) = delete;

private:
    std::function<QStringList()> previous_;
};
