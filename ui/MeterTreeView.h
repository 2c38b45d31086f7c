#ifndef TARNWICK_UI_METERTREEVIEW_H
#define TARNWICK_UI_METERTREEVIEW_H

#include <QDockWidget>
#include <QList>
#include <QString>

#include <memory>

class AdcSetting;
class ControlWidget;
class NumDisplay;
class QListWidgetItem;
struct Properties;
struct Settings;
class Ui_MeterTreeView;

// The dock panel of one meter: one numeric display per data channel of the
// current range, and the meter's control panel as the last row. Titled with
// the meter's name, serial number and firmware. GUI thread only; the worker
// reaches init through a queued call with copies of its records.
class MeterTreeView : public QDockWidget
{
    Q_OBJECT
public:
    explicit MeterTreeView(QWidget* parent = nullptr);
    ~MeterTreeView() override;

    // Makes the displays match the range: one per channel, at most as many as
    // the sample store keeps; a missing unit or header shows as empty.
    void refreshNumDispList(const AdcSetting& setting);
    void refreshSize();
    void addNumDisplay(NumDisplay* display);
    void delNumDisplay(int index);
    void delNumDisplay(NumDisplay* display);

    ControlWidget* controlWidget = nullptr;
    QListWidgetItem* controlItem = nullptr;
    QList<NumDisplay*> display_list;

public slots:
    void init(const Properties& properties, const Settings& settings);
    void update_data(const QList<QString>& new_data, const QList<QString>& new_peaks);
    void delete_widgets(QList<NumDisplay*>* displays);
    void clear_data();

private:
    std::unique_ptr<Ui_MeterTreeView> ui;
};

#endif
