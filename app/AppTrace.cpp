#include "app/AppTrace.h"

Q_LOGGING_CATEGORY(lcMain, "tarnwick.app.main")
Q_LOGGING_CATEGORY(lcMainWindow, "tarnwick.app.mainwindow")
Q_LOGGING_CATEGORY(lcPrefs, "tarnwick.app.prefs")
Q_LOGGING_CATEGORY(lcHelp, "tarnwick.app.help")
