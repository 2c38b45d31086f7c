#ifndef TARNWICK_UI_DATAVIEW_H
#define TARNWICK_UI_DATAVIEW_H

#include <QDockWidget>

#include <memory>

class QTabWidget;
class Ui_DataView;

// A dock that shows widgets, meant for plots, as the tabs of one tab widget
// and grows to fit the largest of them. Nothing in the program creates one
// yet.
class DataView : public QDockWidget
{
    Q_OBJECT
public:
    explicit DataView(QWidget* parent = nullptr);
    ~DataView() override;

    // Adds the plot as a tab labelled with its window title.
    void addPlot(QWidget* plot);

    QTabWidget* tabWidget() const;

private:
    std::unique_ptr<Ui_DataView> ui;
};

#endif
