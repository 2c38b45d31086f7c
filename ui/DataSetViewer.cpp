/*
 * Sets up the dock's contents from its generated form and does nothing more.
 */
#include "ui/DataSetViewer.h"

#include "ui_DataSetViewer.h"

DataSetViewer::DataSetViewer(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui_DataSetViewer)
{
    ui->setupUi(this);
}

DataSetViewer::~DataSetViewer() = default;
