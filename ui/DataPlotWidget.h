#ifndef TARNWICK_UI_DATAPLOTWIDGET_H
#define TARNWICK_UI_DATAPLOTWIDGET_H

#include <QDockWidget>

#include <memory>

class Ui_DataPlotWidget;

// The dock of a meter's plot: the plot above its strip of controls.
class DataPlotWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit DataPlotWidget(QWidget* parent = nullptr);
    ~DataPlotWidget() override;

    // Puts the plot and then the controls into the dock.
    void add_widgets(QWidget* plot, QWidget* controls);
    QWidget* controls() const { return controlsWidget; }

public slots:
    // Floating changes nothing in the dock's contents.
    void onFloat();

private:
    std::unique_ptr<Ui_DataPlotWidget> ui;
    QWidget* controlsWidget = nullptr;
};

#endif
