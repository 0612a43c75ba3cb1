#pragma once

// A child of the suite. It runs in a process group of its own, so that what
// it leaves behind (the database launcher's java processes, which the
// system re-parents once the launcher is gone) can still be found by the
// group, and so that a Ctrl-C on the manager's terminal reaches only the
// manager, which stops its children itself.

#include <QProcess>

class SuiteProcess : public QProcess {
    Q_OBJECT

public:
    using QProcess::QProcess;

    // Runs in every child after its own set-up, right before its exec; null
    // (the default) runs nothing. For tests that need a child to be
    // signalled between its fork and its exec.
    static void setBeforeExec(void (*action)());

protected:
    void setupChildProcess() override;
};
