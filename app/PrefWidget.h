#ifndef TARNWICK_APP_PREFWIDGET_H
#define TARNWICK_APP_PREFWIDGET_H

#include "ui/AppProperties.h"

#include <QDockWidget>

#include <memory>

class Ui_PrefWidget;

// The preferences panel, a window of its own: two check boxes that edit the
// record, and the two meter-memory commands. Lives in the GUI thread.
class PrefWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit PrefWidget(QWidget* parent = nullptr);
    ~PrefWidget() override;

    // The record the panel edits (AppConfig's); not owned.
    AppProperties* appPref() const { return record; }
    void setAppPref(AppProperties* appPref) { record = appPref; }

    // Hidden while the connected meter keeps no data sets of its own.
    void setFormatButtonHidden(bool hide);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void updateProperties(AppProperties* appPref);
    void deleteBuffers();
    void formatMeter();

public slots:
    // Shows the record; setting the boxes emits nothing.
    void onLoadPref(AppProperties* appPref);
    // Re-sends the record (no other effect). May run in the worker thread.
    void getAbsoluteTime();
    void on_exitWarningCheckBox_clicked(bool checked);
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_absTimeCheckBox_clicked(bool checked);

private:
    // Return in the backup box: takes the folder when it exists. True when
    // the key is used up.
    bool takeBackupFolder();
    void makeRoomForTexts();

    std::unique_ptr<Ui_PrefWidget> ui;
    AppProperties* record = nullptr;
};

#endif
