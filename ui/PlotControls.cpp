/*
 * Turns the strip's form into signals: each button click forwards as one signal, and the style box
 * reports only a user's choice. plotStyleIndex follows both setPlotStyle and the user's choices,
 * so plotStyle() returns whichever came last.
 */
#include "ui/PlotControls.h"

#include "ui/TextRoom.h"
#include "ui_PlotControls.h"

#include <QAbstractItemView>

namespace {
const char* const controlsStyle =
    "QComboBox::drop-down:button{alternate-background-color: #037DCF;background-color: #006BB3;"
    "image:url(:/GUI/icons/comboarrow.png);margin: 0px;padding: 0px;border: 0px;}"
    "QComboBox {color:white;alternate-background-color: #037DCF;background-color: #006BB3;border:0px solid black;}";
const char* const styleBoxStyle =
    "color:white;alternate-background-color: #037DCF;background-color: #006BB3;border:0px solid black; "
    "QComboBox::drop-down:button{alternate-background-color: #037DCF;background-color: #006BB3;"
    "image:url(:/GUI/icons/comboarrow.png);margin: 0px;padding: 0px;border: 0px;}";
} // namespace

PlotControls::PlotControls(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_PlotControls)
{
    ui->setupUi(this);
    // The strip-wide sheet styles every combo box inside it, its drop-down button included.
    setStyleSheet(QLatin1String(controlsStyle));
    ui->plotStyleComboBox->view()->setAlternatingRowColors(true);
    // The box also gets a sheet of its own.
    ui->plotStyleComboBox->setStyleSheet(QLatin1String(styleBoxStyle));
    // Its entries in the interface font here may need more than the form's width.
    TextRoom::widenInLayout(ui->plotStyleComboBox);
    // Starts hidden until a caller shows it.
    hide();
}

PlotControls::~PlotControls() = default;

void PlotControls::setPlotStyle(int index)
{
    // Stored as well as shown, because setCurrentIndex does not emit activated.
    plotStyleIndex = index;
    ui->plotStyleComboBox->setCurrentIndex(index);
}

void PlotControls::on_resetButton_clicked()
{
    emit resetZoom();
}

void PlotControls::on_plotStyleComboBox_activated(int index)
{
    // Recorded before the signal, so a receiver that reads plotStyle() sees the new index.
    plotStyleIndex = index;
    emit changePlotStyle(index);
}

void PlotControls::on_exportButton_clicked()
{
    emit exportImage(true);
}

void PlotControls::on_exportAsButton_clicked()
{
    emit exportImgAs(true);
}
