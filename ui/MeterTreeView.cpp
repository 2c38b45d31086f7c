/*
 * Builds the panel of one meter: a list widget with one NumDisplay row per data channel, followed
 * by the ControlWidget as the last row. init sets up the control and makes the displays match the
 * range through refreshNumDispList. It adds the control row once, titles the dock and fixes its
 * size through refreshSize. Displays stay in rows 0 to n-1 ahead of the control row, so a
 * display's index in display_list is also its row. update_data and clear_data then feed values and
 * peaks to the displays in order.
 */
#include "ui/MeterTreeView.h"

#include "data/MeterDataBuffer.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/ControlWidget.h"
#include "ui/NumDisplay.h"
#include "ui/UiTrace.h"
#include "ui_MeterTreeView.h"

#include <QListWidget>
#include <QThread>

namespace {
// The width of the list and the dock's minimum width; refreshSize also sets every row to it.
constexpr int panelWidth = 420;
const QString singlePeriod = QStringLiteral("Single");
const QString rztModel = QStringLiteral("RZT");

// A malformed header list can claim up to 255 channels; the store keeps six.
int displayCount(const AdcSetting& setting)
{
    return qMin(int(setting.numChan), int(MeterDataBuffer::maxChannels));
}
} // namespace

MeterTreeView::MeterTreeView(QWidget* parent)
    : QDockWidget(parent)
{
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: Creating, thread = " << QThread::currentThread();
    // init is a queued slot: its records travel by value.
    qRegisterMetaType<Properties>();
    qRegisterMetaType<Settings>();
    controlWidget = new ControlWidget(this);
    controlWidget->hide();
    controlItem = new QListWidgetItem;
    ui.reset(new Ui_MeterTreeView);
    ui->setupUi(this);
    hide();
}

MeterTreeView::~MeterTreeView()
{
    // Once the control row is in the list, clear below deletes it; it only needs deleting here if
    // init never ran.
    if (ui->listWidget->row(controlItem) < 0)
        delete controlItem;
    ui->listWidget->clear();
    display_list.clear();
}

void MeterTreeView::init(const Properties& properties, const Settings& settings)
{
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: init() - Initializing, thread = " << QThread::currentThread();
    controlWidget->init(properties, settings);
    if (!properties.meterName.isEmpty())
        controlWidget->setMeterName(settings.meterName);
    if (properties.meterName == rztModel)
        controlWidget->setAvblFreqs({ singlePeriod });
    // The rows already match when there is one per channel plus the control row, e.g. five rows
    // for four channels. The rest of init is then skipped, so units, headers, title and size stay
    // as the earlier call left them.
    if (ui->listWidget->count() == displayCount(settings.adcSetting) + 1) {
        UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: init() unnecessary";
        return;
    }
    // Runs before the control row is added, so on the first call the displays take rows 0 upward
    // and the control row lands after them.
    refreshNumDispList(settings.adcSetting);

    QListWidget* list = ui->listWidget;
    // Both steps are guarded, so a later init neither adds the control row twice nor sets its
    // widget again.
    if (list->row(controlItem) < 0)
        list->addItem(controlItem);
    if (list->itemWidget(controlItem) != controlWidget)
        list->setItemWidget(controlItem, controlWidget);
    controlItem->setSizeHint(controlWidget->size());
    list->setMovement(QListView::Static);

    // Joined, not formatted: the meter's texts may hold '%'.
    QString title = settings.meterName;
    if (!properties.serial.isEmpty())
        title += QStringLiteral(" S/N: ") + properties.serial + QLatin1Char(' ') + properties.firmware;
    setWindowTitle(title);

    setAcceptDrops(false);
    list->setMinimumWidth(panelWidth);
    list->setMaximumWidth(panelWidth);
    setMinimumWidth(panelWidth);
    refreshSize();
    show();
    controlWidget->show();
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: Initialize complete";
}

void MeterTreeView::refreshNumDispList(const AdcSetting& setting)
{
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: refreshNumDispList()";
    const int channels = displayCount(setting);
    for (int i = 0; i < channels; ++i) {
        // The size is then exactly i, so the new display is appended as display i; displays that
        // already exist are reused and only relabelled.
        if (display_list.size() <= i)
            addNumDisplay(new NumDisplay(uchar(i)));
        NumDisplay* display = display_list.at(i);
        display->setUnits(setting.units.value(i));
        // Display i takes header i + 1. When no field type is given for it, the old field type
        // stays.
        display->setAxisLabel(setting.tableHeaders.value(i + 1));
        display->onPeakReceived(QStringLiteral("0"));
        if (i < setting.fieldTypes.size())
            display->setFieldType(setting.fieldTypes.at(i));
    }
    // Extras are deleted from the end, e.g. with five displays and three channels, displays 4 and
    // 3 are deleted.
    while (display_list.size() > channels)
        delNumDisplay(display_list.last());
    // The rows line up: each moves as far as the one whose unit needs most.
    int shift = 0;
    for (const NumDisplay* display : qAsConst(display_list))
        shift = qMax(shift, display->unitShortfall());
    for (NumDisplay* display : qAsConst(display_list))
        display->setRowShift(shift);
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: refreshNumDispList() concluded!";
}

void MeterTreeView::addNumDisplay(NumDisplay* display)
{
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: addNumDisplay()";
    auto* item = new QListWidgetItem;
    display_list.append(display);
    // After the append this is the new display's index, so the display goes just above the control
    // row.
    ui->listWidget->insertItem(display_list.size() - 1, item);
    ui->listWidget->setItemWidget(item, display);
    item->setSizeHint(display->size());
}

void MeterTreeView::delNumDisplay(int index)
{
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: delNumDisplay()";
    if (index < 0 || index >= display_list.size())
        return;
    NumDisplay* display = display_list.takeAt(index);
    // The list would only schedule the widget's deletion; it goes now, with its row.
    ui->listWidget->removeItemWidget(ui->listWidget->item(index));
    delete ui->listWidget->takeItem(index);
    delete display;
}

void MeterTreeView::delNumDisplay(NumDisplay* display)
{
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: delNumDisplay()";
    const int index = display_list.indexOf(display);
    // A pointer that is not in display_list is ignored.
    if (index >= 0)
        delNumDisplay(index);
}

// Sums the heights of the rows that have a widget, and moves each following row to just below the
// one before. It then sets every row to panelWidth and pins the contents and the dock to that
// width and the total height, e.g. three 105-pixel displays and a 200-pixel control give 515.
void MeterTreeView::refreshSize()
{
    QListWidget* list = ui->listWidget;
    const int rows = list->count();
    UI_TRACE(lcMeterPanel) << "STATUS/METER_TREE_VIEW: Refreshing size, thread = " << QThread::currentThread()
                           << ", numPanels = " << rows;
    int total = 0;
    for (int i = 0; i < rows; ++i) {
        QWidget* row = list->itemWidget(list->item(i));
        if (!row)
            continue;
        row->updateGeometry();
        total += row->height();
        if (i + 1 < rows) {
            if (QWidget* next = list->itemWidget(list->item(i + 1)))
                next->move(row->x(), row->y() + row->height());
        }
    }
    for (int i = 0; i < rows; ++i) {
        if (QWidget* row = list->itemWidget(list->item(i)))
            row->resize(panelWidth, row->height());
    }
    const QSize contents(list->width(), total);
    ui->dockWidgetContents->resize(contents);
    ui->dockWidgetContents->setMinimumSize(contents);
    ui->dockWidgetContents->setMaximumSize(contents);
    resize(contents);
    updateGeometry();
}

void MeterTreeView::update_data(const QList<QString>& new_data, const QList<QString>& new_peaks)
{
    UI_TRACE(lcMeterPanel) << "STATUS/METERTREEVIEW: Updating NumDisplays: " << new_data;
    // Values are applied only when there are no more of them than displays: with four displays,
    // three values fill displays 0 to 2, while five are dropped entirely. Peaks are checked the
    // same way on their own.
    if (!new_data.isEmpty() && new_data.size() <= display_list.size()) {
        for (int i = 0; i < new_data.size(); ++i)
            display_list.at(i)->setValue(new_data.at(i));
    }
    if (!new_peaks.isEmpty() && new_peaks.size() <= display_list.size()) {
        for (int i = 0; i < new_peaks.size(); ++i)
            display_list.at(i)->onPeakReceived(new_peaks.at(i));
    }
    UI_TRACE(lcMeterPanel) << "STATUS/METERTREEVIEW: NumDisplays Updated";
}

void MeterTreeView::delete_widgets(QList<NumDisplay*>* displays)
{
    UI_TRACE(lcMeterPanel) << "STATUS/METERTREEVIEW: delete_widgets()";
    // Deletes every display in the given list and leaves the list empty; a null list does nothing.
    if (!displays)
        return;
    while (!displays->isEmpty())
        delete displays->takeFirst();
}

void MeterTreeView::clear_data()
{
    UI_TRACE(lcMeterPanel) << "STATUS/METERTREEVIEW: Clearing data, list size = " << display_list.size();
    for (NumDisplay* display : qAsConst(display_list))
        display->clear_data();
    UI_TRACE(lcMeterPanel) << "STATUS/METERTREEVIEW: Data cleared";
}
