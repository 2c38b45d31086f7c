#ifndef TARNWICK_UI_METERLIST_H
#define TARNWICK_UI_METERLIST_H

#include "protocol/CommProtocol.h"

#include <QByteArray>
#include <QDockWidget>
#include <QListWidgetItem>
#include <QString>

#include <array>
#include <memory>

class QTimer;
class Ui_MeterList;

// Hardware revision of a meter, for a firmware update. No revisions are known
// yet; the update signal that carries it is never emitted.
enum Hw_Rev : int {
    HW_REV_UNKNOWN = 0
};

// Firmware version of a meter: major, minor, build.
using FirmwareVersion = std::array<quint32, 3>;

// One entry of the meter list: how the meter is reached, its listed name and
// its port name or network address. Shown as name, TAB, address.
class DetectedMeter : public QListWidgetItem
{
public:
    DetectedMeter(CommProtocol commProto, const QString& name, const QString& address);
    // A new entry with the same link kind, name and address.
    DetectedMeter* copy() const;

    CommProtocol commProto;
    QString name;
    QString address;
};

// The meter list dock: the meters detection has found and the one that is
// connected, with buttons to detect, connect and disconnect. Its signals
// match the meter manager's connect and disconnect slots. Nothing in the
// program creates one yet.
class MeterList : public QDockWidget
{
    Q_OBJECT
public:
    explicit MeterList(QWidget* parent = nullptr);
    ~MeterList() override;

    // Adds an entry unless its address is listed already; a repeated name
    // gets a number in round brackets.
    void addDetectedMeter(CommProtocol commProto, QString name, const QString& address);
    // Moves the selected detected entry (the first when none is selected) to
    // the connected list, replacing what was there.
    void connectSelected();

    void clearDetectedList();
    void clearConnectedList();
    void showProgressBar(bool show);
    // Moves every connected entry back to the detected list.
    void disconnectAll();

    int detectedCount() const;
    int connectedCount() const;
    DetectedMeter* detectedAt(int row) const;
    DetectedMeter* connectedAt(int row) const;

signals:
    void readyConnectMeter(CommProtocol commProtocol, QString commAddr, QString meterName);
    void readyDisconnectMeter(CommProtocol commProtocol, QString commAddr);
    void detect();
    void readyDetectSerial();
    void detectComplete(int numDetected);
    void ready_update_fw(ushort product_id, Hw_Rev hw_rev, FirmwareVersion dev_fw_ver);
    void on_set_status(QString status_message);

public slots:
    void onDeviceDetected(int commProto, QByteArray dataBuffer);
    void onConnectionLost(QString ipAddress);
    void on_detectButton_clicked();
    void on_connectButton_clicked();
    void on_disconnectButton_clicked();
    void detectRetryTimer();

private:
    void selectDetected(const QString& address);

    QByteArray discoveryTag;
    std::unique_ptr<Ui_MeterList> ui;
    std::unique_ptr<QTimer> retryTimer;
    int timerId = 0;
};

#endif
