#include "app/PrefWidget.h"

#include "ui/TextRoom.h"
#include "ui_PrefWidget.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>

PrefWidget::PrefWidget(QWidget* parent)
    : QDockWidget(parent)
    , ui(std::make_unique<Ui_PrefWidget>())
{
    ui->setupUi(this);
    ui->label_2->hide();
    ui->backupLocText->installEventFilter(this);
    makeRoomForTexts();
}

// The form was drawn for a narrower interface font. Its check boxes and
// buttons grow to their texts, and the panel with them when they would
// reach past its right margin; the backup row, out of view, stays as drawn.
void PrefWidget::makeRoomForTexts()
{
    QWidget* contents = ui->dockWidgetContents;
    const QRect inView(0, 0, maximumWidth(), contents->maximumHeight());
    const int reach = TextRoom::widenChildren(contents, inView);
    // The separator spans the panel.
    const int more = TextRoom::growPanel(this, reach, ui->absTimeCheckBox->x());
    ui->line->resize(ui->line->width() + more, ui->line->height());
}

PrefWidget::~PrefWidget() = default;

void PrefWidget::setFormatButtonHidden(bool hide)
{
    ui->pushButton_2->setHidden(hide);
}

bool PrefWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Return only: the keypad's Enter key is left to the box.
    if (watched == ui->backupLocText && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
        return takeBackupFolder();
    return QDockWidget::eventFilter(watched, event);
}

bool PrefWidget::takeBackupFolder()
{
    const QString path = QDir::toNativeSeparators(ui->backupLocText->toPlainText());
    const QFileInfo folder(path);
    if (folder.isDir()) {
        if (record) {
            record->backupDirectory = QDir(folder.absoluteFilePath());
            emit updateProperties(record);
        }
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QString(), tr("The directory ") + path + tr(" is not valid."),
                    QMessageBox::Ok, this);
    box.exec();
    return false;
}

void PrefWidget::onLoadPref(AppProperties* appPref)
{
    if (!appPref)
        return;
    record = appPref;
    // setChecked sends no clicked, so the record is not sent back.
    ui->exitWarningCheckBox->setChecked(!record->skipExitWarning);
    ui->absTimeCheckBox->setChecked(record->recordAbsoluteTime);
}

void PrefWidget::getAbsoluteTime()
{
    emit updateProperties(record);
}

void PrefWidget::on_exitWarningCheckBox_clicked(bool checked)
{
    if (!record)
        return;
    record->skipExitWarning = !checked;
    emit updateProperties(record);
}

void PrefWidget::on_pushButton_clicked()
{
    // Buffers are copies on this computer: no question.
    emit deleteBuffers();
}

void PrefWidget::on_pushButton_2_clicked()
{
    QMessageBox box(QMessageBox::Warning, tr("WARNING!"),
                    tr("Formatting meter memory will erase all saved Data Sets, do you want to continue?"),
                    QMessageBox::Cancel | QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Ok)
        emit formatMeter();
}

void PrefWidget::on_absTimeCheckBox_clicked(bool checked)
{
    if (!record)
        return;
    record->recordAbsoluteTime = checked;
    emit updateProperties(record);
}
