/*
 * Defines the four categories; each shows info and above by default, and debug only when enabled.
 */
#include "app/AppTrace.h"

Q_LOGGING_CATEGORY(lcMain, "tarnwick.app.main", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMainWindow, "tarnwick.app.mainwindow", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrefs, "tarnwick.app.prefs", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHelp, "tarnwick.app.help", QtInfoMsg)
