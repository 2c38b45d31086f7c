/*
 * Keeps two lists of meters in a dock: those that detection has reported, and the one that is
 * connected. It moves entries between them as the user or the detector acts. Detection replies
 * come in through onDeviceDetected, which names each meter and lists it; a serial or USB meter is
 * then also connected at once. connectSelected and the disconnect paths move an entry by adding a
 * copy to the other list and deleting the original, and each move emits the matching signal with
 * the entry's link kind and address. The form's setup joins each on_<widget>_clicked slot to its
 * button.
 */
#include "ui/MeterList.h"

#include "protocol/DetectionReply.h"
#include "protocol/NetworkTag.h"
#include "ui/TextRoom.h"
#include "ui/UiTrace.h"

#include "ui_MeterList.h"

#include <QHostAddress>
#include <QTimer>

namespace {
// Prefixes the trace lines of disconnectAll so that its steps stand out in the log.
const QString disconnectMarker = QStringLiteral("**************************************************MeterList disconnecting");
}

DetectedMeter::DetectedMeter(CommProtocol kind, const QString& meterName, const QString& meterAddress)
    : QListWidgetItem(nullptr, QListWidgetItem::Type)
    , commProto(kind)
    , name(meterName)
    , address(meterAddress)
{
    setText(name + QLatin1Char('\t') + address);
}

DetectedMeter* DetectedMeter::copy() const
{
    return new DetectedMeter(commProto, name, address);
}

MeterList::MeterList(QWidget* parent)
    : QDockWidget(parent)
    , discoveryTag(NetworkTag::bytes())
    , ui(new Ui_MeterList)
    , retryTimer(new QTimer)
{
    // Hidden until its owner shows it.
    hide();
    ui->setupUi(this);
    // The frame is the panel's backdrop; kept below the lists and buttons so
    // that it does not take their clicks.
    ui->frame->lower();
    ui->detectProgBar->setRange(0, 120);
    ui->detectProgBar->setValue(0);
    ui->detectProgBar->setTextVisible(true);
    ui->detectProgBar->setAlignment(Qt::AlignCenter);
    ui->detectProgBar->hide();
    // Drawn for a narrower interface font: the captions and buttons grow to
    // their texts, and the panel and its backdrop with them when needed.
    const int reach = TextRoom::widenChildren(ui->dockWidgetContents, QRect(QPoint(0, 0), maximumSize()));
    const int more = TextRoom::growPanel(this, reach, ui->label->x());
    // The maximum is raised before the resize, because resize is bounded by the maximum size;
    // otherwise the frame would keep its old width.
    ui->frame->setMaximumWidth(ui->frame->maximumWidth() + more);
    ui->frame->resize(ui->frame->width() + more, ui->frame->height());
}

MeterList::~MeterList() = default;

void MeterList::onDeviceDetected(int commProto, QByteArray dataBuffer)
{
    // A network reply counts only when it starts with the discovery tag. An untagged network
    // reply, and any link kind other than network, serial or USB, passes both branches and is
    // ignored.
    if (commProto == COMM_NETWORK && dataBuffer.left(NetworkTag::length) == discoveryTag) {
        const DetectionReply::Identity meter = DetectionReply::fromNetworkReply(dataBuffer);
        // Listed only: a network meter is connected by the user, never at once.
        addDetectedMeter(COMM_NETWORK, meter.name, QHostAddress(meter.address).toString());
        return;
    }
    // If the address is listed already, addDetectedMeter adds nothing, and the existing entry is
    // the one that gets selected and connected.
    if (commProto == COMM_SERIAL || commProto == COMM_USB) {
        const DetectionReply::Identity meter = DetectionReply::fromSerialReport(dataBuffer);
        addDetectedMeter(CommProtocol(commProto), meter.name, meter.address);
        // Connect the meter just reported, not whichever entry comes first.
        selectDetected(meter.address);
        connectSelected();
    }
}

// Each row is checked in turn. A row with the same address ends the call with nothing added. A row
// whose name agrees with the new name within nameLength characters bumps the new name's count, and
// the bumped name is then compared with the later rows: with Meter and Meter(1) listed, a new
// Meter becomes Meter(1) at the first row and Meter(2) at the second.
void MeterList::addDetectedMeter(CommProtocol commProto, QString name, const QString& address)
{
    for (int row = 0; row < ui->listDetectedMeters->count(); ++row) {
        const DetectedMeter* listed = detectedAt(row);
        if (!listed)
            continue;
        if (listed->address == address)
            return;
        if (listed->name.left(DetectionReply::nameLength) != name.left(DetectionReply::nameLength))
            continue;
        const int size = name.size();
        // Only the single character between the brackets is read as the count, and a non-digit
        // counts as 0. Meter(9) becomes Meter(10), but a later match no longer reads that count
        // and appends a new (1) instead.
        if (size >= 3 && name.at(size - 3) == QLatin1Char('(') && name.at(size - 1) == QLatin1Char(')')) {
            const QChar digit = name.at(size - 2);
            const int value = digit.isDigit() ? digit.digitValue() : 0;
            name.replace(size - 2, 1, QString::number(value + 1));
        } else {
            name.append(QStringLiteral("(1)"));
        }
    }
    ui->listDetectedMeters->addItem(new DetectedMeter(commProto, name, address));
    // Each addition restarts the single 30 ms coarse timer, so a burst of additions leaves only
    // the last one's timer pending.
    if (timerId != 0)
        killTimer(timerId);
    timerId = startTimer(30, Qt::CoarseTimer);
}

void MeterList::selectDetected(const QString& address)
{
    QListWidget* list = ui->listDetectedMeters;
    for (int row = 0; row < list->count(); ++row) {
        if (detectedAt(row) && detectedAt(row)->address == address) {
            list->clearSelection();
            list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

// Does nothing when the detected list is empty. Otherwise the connected list is emptied first,
// with no disconnect signal for what it held, so at most one meter is ever listed as connected.
// The signal is sent before the chosen entry is deleted, while its fields are still valid.
void MeterList::connectSelected()
{
    QListWidget* detected = ui->listDetectedMeters;
    if (detected->count() == 0)
        return;
    clearConnectedList();
    const QList<QListWidgetItem*> selected = detected->selectedItems();
    auto* chosen = static_cast<DetectedMeter*>(selected.isEmpty() ? detected->item(0) : selected.first());
    ui->listConnectedMeters->addItem(chosen->copy());
    emit readyConnectMeter(chosen->commProto, chosen->address, chosen->name);
    delete detected->takeItem(detected->row(chosen));
    UI_TRACE(lcMeterList) << "STATUS/CONNECT: List connected meters size=" << ui->listConnectedMeters->count();
}

// Mirrors connectSelected: the selected connected entry, or row 0, goes back through addItem, not
// addDetectedMeter. It therefore keeps its name, gets no address check and does not restart the
// timer.
void MeterList::on_disconnectButton_clicked()
{
    QListWidget* connected = ui->listConnectedMeters;
    if (connected->count() == 0)
        return;
    const QList<QListWidgetItem*> selected = connected->selectedItems();
    auto* chosen = static_cast<DetectedMeter*>(selected.isEmpty() ? connected->item(0) : selected.first());
    ui->listDetectedMeters->addItem(chosen->copy());
    emit readyDisconnectMeter(chosen->commProto, chosen->address);
    UI_TRACE(lcMeterList) << "Deleting item";
    delete connected->takeItem(connected->row(chosen));
    UI_TRACE(lcMeterList) << "Item deleted";
}

void MeterList::disconnectAll()
{
    UI_TRACE(lcMeterList) << disconnectMarker << "1";
    QListWidget* connected = ui->listConnectedMeters;
    if (connected->count() == 0) {
        UI_TRACE(lcMeterList) << "No meters on connected list while trying to disconnect";
        return;
    }
    // Takes row 0 until the list is empty; each entry is copied back and its disconnect signal is
    // sent before the entry is deleted.
    while (connected->count() > 0) {
        UI_TRACE(lcMeterList) << disconnectMarker << "2";
        auto* entry = static_cast<DetectedMeter*>(connected->takeItem(0));
        ui->listDetectedMeters->addItem(entry->copy());
        emit readyDisconnectMeter(entry->commProto, entry->address);
        delete entry;
    }
}

// Drops only the first connected entry with that address. It emits no signal and does not return
// the entry to the detected list; an unknown address changes nothing.
void MeterList::onConnectionLost(QString ipAddress)
{
    QListWidget* connected = ui->listConnectedMeters;
    for (int row = 0; row < connected->count(); ++row) {
        if (connectedAt(row) && connectedAt(row)->address == ipAddress) {
            delete connected->takeItem(row);
            return;
        }
    }
}

void MeterList::on_detectButton_clicked()
{
    emit detect();
}

void MeterList::on_connectButton_clicked()
{
    connectSelected();
}

void MeterList::detectRetryTimer()
{
}

void MeterList::clearDetectedList()
{
    ui->listDetectedMeters->clear();
}

void MeterList::clearConnectedList()
{
    ui->listConnectedMeters->clear();
}

void MeterList::showProgressBar(bool show)
{
    ui->detectProgBar->setVisible(show);
}

int MeterList::detectedCount() const
{
    return ui->listDetectedMeters->count();
}

int MeterList::connectedCount() const
{
    return ui->listConnectedMeters->count();
}

DetectedMeter* MeterList::detectedAt(int row) const
{
    return static_cast<DetectedMeter*>(ui->listDetectedMeters->item(row));
}

DetectedMeter* MeterList::connectedAt(int row) const
{
    return static_cast<DetectedMeter*>(ui->listConnectedMeters->item(row));
}
