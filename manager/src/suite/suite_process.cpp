/*
 * Gives the forked child its own process group, then runs the hook, if set, before exec.
 */
#include "suite/suite_process.h"

#include <unistd.h>

#include <atomic>

namespace {

std::atomic<void (*)()> beforeExec{nullptr};

}  // namespace

void SuiteProcess::setBeforeExec(void (*action)()) { beforeExec = action; }

void SuiteProcess::setupChildProcess() {
    ::setpgid(0, 0);
    if (void (*action)() = beforeExec.load()) {
        action();
    }
}
