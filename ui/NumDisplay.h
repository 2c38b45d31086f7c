#ifndef TARNWICK_UI_NUMDISPLAY_H
#define TARNWICK_UI_NUMDISPLAY_H

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class QTimer;
class Ui_NumDisplay;

// The large readout of one data channel: value with its sign and unit, the
// last peak, the field type, and a title bar with the channel name and its
// plot colour. The texts arrive already formatted. Carries an alarm threshold
// field and a title-bar flash that nothing in the program shows or trips.
// GUI thread only.
class NumDisplay : public QWidget
{
    Q_OBJECT
public:
    explicit NumDisplay(uchar channel, QWidget* parent = nullptr);
    ~NumDisplay() override;

    void setValue(const QString& text);
    void setUnits(const QString& units);
    void setAxisLabel(const QString& label);
    void setFieldType(const QString& type);
    void setAxisColor(const QColor& color);
    void resizeNumDisplay(int width, int height);
    void expand();

    void setAlarmTHLD(float threshold);
    void setAlarmLimits(float maximum, float minimum);
    void tripAlarm();
    void resetAlarm();
    void alarmFlash(bool on);
    void hidePeak();

signals:
    void sizeChanged();
    void setAlarm(float arg1, int axis);

public slots:
    void on_toolButton_clicked();
    void on_toolButtonExt_clicked();
    void on_alarmTHLD_editingFinished();
    void onPeakReceived(const QString& newPeak);
    void clear_data();

private:
    void paintTitle(bool red);
    int unitBaseline() const;
    void onFlashTimeout();

    bool expanded = true;
    QString value;
    QString peak;
    int axis = 0;
    std::unique_ptr<Ui_NumDisplay> ui;
    bool alarmTripped = false;
    // The colour the next flash step paints.
    bool flashRed = true;
    QTimer* flashTimer = nullptr;
};

#endif
