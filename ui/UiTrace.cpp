/*
 * Defines the categories UiTrace.h declares, each with QtInfoMsg as its default threshold, so
 * debug lines stay off until logging rules enable them.
 */
#include "ui/UiTrace.h"

Q_LOGGING_CATEGORY(lcPlot, "tarnwick.ui.plot", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlotRefresh, "tarnwick.ui.plot.refresh", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNumDisplay, "tarnwick.ui.numdisplay", QtInfoMsg)
Q_LOGGING_CATEGORY(lcControlPanel, "tarnwick.ui.control", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterPanel, "tarnwick.ui.meterpanel", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterGui, "tarnwick.ui.metergui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterGuiRefresh, "tarnwick.ui.metergui.refresh", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterList, "tarnwick.ui.meterlist", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDataView, "tarnwick.ui.dataview", QtInfoMsg)
