// AmbrelManager: the desktop manager of the Nerivo devices and the suite.

#include "core/manager_process.h"
#include "core/termination_signals.h"
#include "core/window_screenshot.h"
#include "suite/ambrelmonitor.h"
#include "window/mainwindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    registerManagerMetaTypes();
    registerAmbrelMonitorMetaTypes();
    QApplication application(argc, argv);
    pinNumberAndTimeFormats();
    int status = 0;
    {
        MainWindow window;
        TerminationSignals termination(&window);
        window.show();
        scheduleWindowScreenshot(&window);
        status = application.exec();
    }
    return status;
}
