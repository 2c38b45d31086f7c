/*
 * Sets up a dock from its designer form and adds widgets as tabs of its one tab widget, enlarging
 * the dock whenever a new tab is wider or taller than the dock.
 */
#include "ui/DataView.h"

#include "ui/UiTrace.h"

#include "ui_DataView.h"

DataView::DataView(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui_DataView)
{
    ui->setupUi(this);
}

DataView::~DataView() = default;

QTabWidget* DataView::tabWidget() const
{
    return ui->tabWidget;
}

void DataView::addPlot(QWidget* plot)
{
    UI_TRACE(lcDataView) << "STATUS/DATAVIEW: addPlot()";
    if (!plot)
        return;
    // Taken before the tab widget lays the plot out, which may resize it.
    const int plotWidth = plot->width();
    const int plotHeight = plot->height();
    QTabWidget* tabs = ui->tabWidget;
    tabs->addTab(plot, plot->windowTitle());

    // The dock only grows: a smaller plot leaves its size alone, and a larger size becomes the
    // minimum, so the dock cannot shrink below its largest plot.
    if (width() < plotWidth) {
        tabs->resize(plotWidth, tabs->height());
        resize(plotWidth, tabs->height());
        setMinimumWidth(width());
    }
    if (height() < plotHeight) {
        tabs->resize(tabs->width(), plotHeight + 50);
        resize(tabs->width(), plotHeight + 61);
        setMinimumHeight(height());
    }
    tabs->updateGeometry();
    updateGeometry();
}
