/*
 * Builds the dock from its generated form and stacks the plot above its controls in the form's
 * vertical layout, in the order add_widgets receives them.
 */
#include "ui/DataPlotWidget.h"

#include "ui/UiTrace.h"
#include "ui_DataPlotWidget.h"

#include <QThread>

DataPlotWidget::DataPlotWidget(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui_DataPlotWidget)
{
    UI_TRACE(lcPlot) << "STATUS/DATAPLOTWIDGET: Creating, thread = " << QThread::currentThread();
    connect(this, &QDockWidget::topLevelChanged, this, &DataPlotWidget::onFloat);
    ui->setupUi(this);
}

DataPlotWidget::~DataPlotWidget() = default;

void DataPlotWidget::add_widgets(QWidget* plot, QWidget* controls)
{
    UI_TRACE(lcPlot) << "STATUS/DATAPLOTWIDGET: add_widgets() inited";
    // Kept even when null, so controls() then returns null.
    controlsWidget = controls;
    if (plot)
        ui->verticalLayout->addWidget(plot);
    if (controls)
        ui->verticalLayout->addWidget(controls);
    updateGeometry();
}

void DataPlotWidget::onFloat()
{
}
