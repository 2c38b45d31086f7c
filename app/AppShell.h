#ifndef TARNWICK_APP_APPSHELL_H
#define TARNWICK_APP_APPSHELL_H

#include <QtGlobal>

#include <memory>

class MainWindow;
class MeterManager;
class QThread;

// The running application's two threads and their owners: the main window in
// the GUI thread, the meter manager in the worker thread, wired to each other
// and with detection started. main builds one after the application object;
// the tests build one the same way.
class AppShell
{
public:
    static constexpr uchar majorVersion = 1;
    static constexpr uchar minorVersion = 2;
    static constexpr uchar patchVersion = 3;

    // The start-up up to the event loop: the worker thread, the window, the
    // manager moved to the worker and started, the connections, and the
    // detection queued into the worker.
    AppShell();
    // Shuts down first when that has not been done.
    ~AppShell();
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    // The window, maximised.
    void show();

    // After the event loop: every meter is stopped and its port closed in the
    // worker thread, the worker ends and is waited for; then the manager and
    // the window go. The GUI thread handles events meanwhile (no user input),
    // so the worker is never left waiting on it.
    void shutDown();

    MainWindow* window() const { return mainWindow.get(); }
    MeterManager* manager() const { return meterManager.get(); }
    QThread* worker() const { return workerThread.get(); }

private:
    std::unique_ptr<QThread> workerThread;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<MeterManager> meterManager;
};

#endif
