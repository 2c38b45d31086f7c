#ifndef TARNWICK_APP_EXITWARNING_H
#define TARNWICK_APP_EXITWARNING_H

#include <QDialog>

#include <memory>

class Ui_ExitWarning;

// The question asked before the application quits, with a box to skip it
// from then on. Shown non-modally by the main window.
class ExitWarning : public QDialog
{
    Q_OBJECT
public:
    explicit ExitWarning(QWidget* parent = nullptr);
    ~ExitWarning() override;

signals:
    // OK, with the state of "Don't show this warning again".
    void exitChecked(bool checked);

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    std::unique_ptr<Ui_ExitWarning> ui;
};

#endif
