#ifndef TARNWICK_UI_PLOTCONTROLS_H
#define TARNWICK_UI_PLOTCONTROLS_H

#include <QWidget>

#include <memory>

class Ui_PlotControls;

// The strip under the plot: save the image, save it as, reset the view, and
// the scroll mode ("Free", "Scrolling", "Compressing").
class PlotControls : public QWidget
{
    Q_OBJECT
public:
    explicit PlotControls(QWidget* parent = nullptr);
    ~PlotControls() override;

    // Shows a style chosen elsewhere; emits nothing.
    void setPlotStyle(int index);
    int plotStyle() const { return plotStyleIndex; }

signals:
    void resetZoom();
    void changePlotStyle(int index);
    void exportImage(bool checked);
    void exportImgAs(bool checked);

public slots:
    // Connected by name when the form is set up.
    void on_resetButton_clicked();
    // A user's choice only: setPlotStyle does not reach it.
    void on_plotStyleComboBox_activated(int index);
    void on_exportButton_clicked();
    void on_exportAsButton_clicked();

private:
    int plotStyleIndex = 0;
    std::unique_ptr<Ui_PlotControls> ui;
};

#endif
