#ifndef TARNWICK_UI_APPPROPERTIES_H
#define TARNWICK_UI_APPPROPERTIES_H

#include <QDir>
#include <QMetaType>

// The application's four preferences. AppConfig owns the one record and keeps
// it in the configuration file; the preferences panel edits it in the GUI
// thread. A copy may travel to the worker thread in a queued signal.
struct AppProperties
{
    // The meter's time column as date and time (true) or relative time (false).
    bool recordAbsoluteTime = false;
    // Quit without the exit question.
    bool skipExitWarning = false;
    // Kept in the file only; nothing else reads it.
    QDir backupDirectory = QDir::current();
    // Kept in the file only; no panel edits it.
    int backupInterval = 0;
};

Q_DECLARE_METATYPE(AppProperties)
Q_DECLARE_METATYPE(AppProperties*)

#endif
