#include "ui/UiTrace.h"

Q_LOGGING_CATEGORY(lcPlot, "tarnwick.ui.plot")
Q_LOGGING_CATEGORY(lcPlotRefresh, "tarnwick.ui.plot.refresh")
Q_LOGGING_CATEGORY(lcNumDisplay, "tarnwick.ui.numdisplay")
Q_LOGGING_CATEGORY(lcControlPanel, "tarnwick.ui.control")
Q_LOGGING_CATEGORY(lcMeterPanel, "tarnwick.ui.meterpanel")
Q_LOGGING_CATEGORY(lcMeterGui, "tarnwick.ui.metergui")
Q_LOGGING_CATEGORY(lcMeterGuiRefresh, "tarnwick.ui.metergui.refresh")
Q_LOGGING_CATEGORY(lcMeterList, "tarnwick.ui.meterlist")
Q_LOGGING_CATEGORY(lcDataView, "tarnwick.ui.dataview")
