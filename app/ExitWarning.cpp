/*
 * OK emits the state of the skip box for the receiver to act on; Cancel only hides the question.
 */
#include "app/ExitWarning.h"

#include "ui_ExitWarning.h"

ExitWarning::ExitWarning(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_ExitWarning>())
{
    ui->setupUi(this);
}

ExitWarning::~ExitWarning() = default;

void ExitWarning::on_buttonBox_accepted()
{
    emit exitChecked(ui->exitCheckBox->isChecked());
}

void ExitWarning::on_buttonBox_rejected()
{
    hide();
}
