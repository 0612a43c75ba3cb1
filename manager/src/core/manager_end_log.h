#pragma once

// Every end of the manager leaves its cause in the manager's log, so that an
// end nobody asked for can be told apart from a wanted one: the window closed
// by the user or the window system, a termination signal and its sender, a
// fatal error.

#include <QString>

class TabLogger;

// The line "The manager ends: <cause>".
void logManagerEnd(TabLogger* logger, const QString& cause);

// While it lives, a fatal error reported through Qt (qFatal) and an exit()
// from inside the program (Qt's own, when the display's connection breaks)
// are logged as the manager's end before the program goes. One at a time.
class FatalEndLog {
public:
    explicit FatalEndLog(TabLogger* logger);
    ~FatalEndLog();
    FatalEndLog(const FatalEndLog&) = delete;
    FatalEndLog& operator=(const FatalEndLog&) = delete;
};
