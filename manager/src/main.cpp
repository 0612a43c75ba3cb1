// AmbrelManager: the desktop manager of the Nerivo devices and the suite.

#include "core/manager_end_log.h"
#include "core/manager_process.h"
#include "core/termination_signals.h"
#include "core/window_driver.h"
#include "core/window_screenshot.h"
#include "suite/ambrelmonitor.h"
#include "window/mainwindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    registerManagerMetaTypes();
    registerAmbrelMonitorMetaTypes();
    QApplication application(argc, argv);
    pinNumberAndTimeFormats();
    // Before the window: its constructor may already wait in a box.
    TerminationSignals termination;
    WindowDriver driver;
    int status = 0;
    {
        MainWindow window;
        if (termination.requested()) {
            logManagerEnd(window.logPanel(), termination.cause());
            return 0;  // the window's end undoes what its constructor began
        }
        const FatalEndLog fatalEnds(window.logPanel());
        QObject::connect(&termination, &TerminationSignals::ending, &window, &MainWindow::setEndCause);
        termination.setWindow(&window);
        driver.setWindow(&window);
        window.show();
        scheduleWindowScreenshot(&window);
        status = application.exec();
    }
    return status;
}
