#ifndef TARNWICK_UI_CONTROLWIDGET_H
#define TARNWICK_UI_CONTROLWIDGET_H

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct Properties;
struct Settings;
class QComboBox;
class Ui_ControlWidget;

// The control panel of one meter: the stream, stop, record, save, download,
// plot, table and zero buttons and the recording-interval and range lists.
// Turns clicks and choices into requests for the meter and shows the meter's
// state back: Pause while streaming or recording, blocked controls while a
// change is on its way ("Updating Meter..."). Lives in the GUI thread; the
// worker reaches it through queued calls of its slots.
class ControlWidget : public QFrame
{
    Q_OBJECT
public:
    explicit ControlWidget(QWidget* parent = nullptr);
    ~ControlWidget() override;

    // Takes copies: the meter's own records belong to the worker thread.
    void init(const Properties& properties, const Settings& settings);
    void setMeterName(const QString& name);
    void setAvblFreqs(const QStringList& periods);
    bool setFreq(float period);
    using QFrame::setLayout;
    void setLayout();
    void setPlotStyle(int index);
    void resetPlotZoom();
    void setPlayChecked(bool checked);
    void setRecordChecked(bool checked);

    // The list entry of a period in seconds: "%g s" in the C locale.
    static QString periodText(float seconds);
    // The entry shown while a change is on its way to the meter.
    static const QString updatingText;

signals:
    void readySetLCD(QString data);
    void readyRecord(bool ready);
    void readyPlay(bool ready);
    void readySave(uint startingIndex, uint dataSetNumber = 0, bool saveAs = false);
    void reZero();
    void download();
    void sizeChanged();
    void readySetFreq(int streamFreqIndex);
    void readySetAdc(ushort index);
    void changePlotStyle(int index);
    void resetZoom();
    void showTable();
    void showPlot();
    void stop();

public slots:
    void set_buttons_state(bool is_stream_paused, bool is_record_paused);
    void setAdcSetting(uchar index);
    void enableButtons(bool enable, const QString& toolTip = QString());
    void on_toolButton_clicked();
    void on_toolButtonExt_clicked();
    void on_adcSettingsComboBox_activated(int index);
    void on_streamFreqComboBox_activated(int index);
    void on_meterSave_clicked();
    void on_meterDownload_clicked();
    void on_rezeroButton_clicked();
    void on_meterRecord_clicked(bool checked);
    void on_meterPlay_clicked(bool checked);
    void on_showTable_clicked();
    void on_showPlot_clicked();
    void on_stopButton_clicked();
    // Called from the worker's code, so queued: they touch widgets.
    void setAdcSettingsList(const QList<QString>& labels);
    void expand();

private:
    QList<QWidget*> controls() const;
    void applyStandardToolTips();
    void showPending(QComboBox* box);

    bool hasAdcSettings = false;
    bool hasMemory = false;
    bool remoteZero = false;
    bool expanded = true;
    int plotStyle = 0;
    // The entries the lists were filled with; "Updating Meter..." comes after them.
    int periodCount = 0;
    int rangeCount = 0;
    std::unique_ptr<Ui_ControlWidget> ui;
};

#endif
