/*
 * Starts the program: pins the local time zone, builds the application, sets the main thread's
 * priority, traces quit signals, shows the shell and, once the event loop returns, shuts the shell
 * down before returning the loop's exit code.
 */
#include "app/AppShell.h"
#include "app/AppTrace.h"
#include "platform/LocalTimeZone.h"
#include "platform/QuitSignals.h"
#include "platform/ThreadPriority.h"
#include "ui/FontSubstitutions.h"

#include <QApplication>
#include <QThread>

int main(int argc, char** argv)
{
    // Before any thread converts a time.
    LocalTimeZone::pinSystemZone();
    QApplication app(argc, argv);
    FontSubstitutions::install();
    ThreadPriority::setCurrent(QThread::HighestPriority);

    // Ctrl+C and a termination request quit as "&Exit" does.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested,
                     [](int number) { APP_TRACE(lcMain) << "MAIN: Quit requested by signal " << number; });

    AppShell shell;
    shell.show();
    // Traced before the event loop starts, not when the program ends.
    APP_TRACE(lcMain) << "MAIN: Main is done!";
    const int code = app.exec();
    // Runs while the application object still exists, after the loop has returned.
    shell.shutDown();
    return code;
}
