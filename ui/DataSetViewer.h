#ifndef TARNWICK_UI_DATASETVIEWER_H
#define TARNWICK_UI_DATASETVIEWER_H

#include <QDockWidget>

#include <memory>

class Ui_DataSetViewer;

// An empty dock for viewing one data set. Nothing creates it yet.
class DataSetViewer : public QDockWidget
{
    Q_OBJECT
public:
    explicit DataSetViewer(QWidget* parent = nullptr);
    ~DataSetViewer() override;

private:
    std::unique_ptr<Ui_DataSetViewer> ui;
};

#endif
