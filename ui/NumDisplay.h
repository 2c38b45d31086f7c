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

    // The unit's text may need more room than its field shows beside the
    // value: the row of sign, value and unit then moves left by the pixels
    // it lacks, at most into the row's left margin. A panel of displays
    // moves each row by the most any of them lacks, so that they line up.
    int unitShortfall() const;
    void setRowShift(int pixels);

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
    void keepBelowPeakRow();
    int unitTopMargin() const;
    int unitBaseline() const;
    void placeFieldType();
    QRect fieldTypeInk(int y) const;
    QRect unitInk() const;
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
    // The size resizeNumDisplay laid the parts out for.
    QSize laidOut;
    // The form's left edge of the value row.
    int rowLeft = 0;
};

#endif
