/*
 * Tests the MeterList dialog by driving its public slots and buttons and checking its detected
 * list, its connected list, the signals it emits and the trace lines it writes. Serial and USB
 * reports go straight to the connected list and emit readyConnectMeter. Network replies only add
 * entries to the detected list, and repeated names get numbered suffixes. Further tests cover
 * connecting the selected entry, disconnecting, lost connections, clearing the lists and the
 * single timer the list keeps. Each test builds its own MeterList, so no state carries over
 * between tests.
 */
#include "protocol/CommProtocol.h"
#include "protocol/NetworkTag.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/MeterList.h"

#include <QAbstractEventDispatcher>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

namespace {

QByteArray networkReply(const QByteArray& name, quint8 lastAddressByte)
{
    return NetworkTag::bytes() + name.leftJustified(10, '\0', true) + QByteArray("\xC0\xA8\x01", 3)
        + char(lastAddressByte);
}

// Gathers the detected rows' names in row order, so one QCOMPARE checks both the contents and the
// order.
QStringList detectedNames(const MeterList& list)
{
    QStringList names;
    for (int row = 0; row < list.detectedCount(); ++row)
        names << list.detectedAt(row)->name;
    return names;
}

} // namespace

class MeterListTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every test.
    void initTestCase()
    {
        // QSignalSpy needs CommProtocol registered to record it as a signal argument, and
        // value<CommProtocol>() reads it back.
        qRegisterMetaType<CommProtocol>();
    }

    void form()
    {
        MeterList list;
        QVERIFY(list.isHidden());
        QCOMPARE(list.objectName(), QStringLiteral("MeterList"));
        QCOMPARE(list.windowTitle(), QStringLiteral("Meter List"));
        QCOMPARE(list.minimumSize(), QSize(420, 300));
        QCOMPARE(list.maximumSize(), QSize(420, 300));
        // The progress bar starts hidden with a maximum of 120, and showProgressBar(true) makes it
        // visible.
        auto* progress = list.findChild<QProgressBar*>(QStringLiteral("detectProgBar"));
        QVERIFY(progress);
        QVERIFY(progress->isHidden());
        QCOMPARE(progress->maximum(), 120);
        QCOMPARE(list.findChild<QPushButton*>(QStringLiteral("connectButton"))->text(), QStringLiteral(">>"));
        QCOMPARE(list.findChild<QPushButton*>(QStringLiteral("disconnectButton"))->text(), QStringLiteral("<<"));
        list.showProgressBar(true);
        QVERIFY(!progress->isHidden());
    }

    // Each row gives the raw report and the name and address expected from it. The text before the
    // first comma is the name and the text after it is the address. With no comma the address is
    // empty, and names longer than ten characters are cut, so "ABCDEFGHIJKLMNO" becomes
    // "ABCDEFGHIJ".
    void serialReportIsListedAndConnected_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("serial") << int(COMM_SERIAL) << QByteArray("PW7,/dev/ttyUSB0") << "PW7" << "/dev/ttyUSB0";
        QTest::newRow("no comma") << int(COMM_SERIAL) << QByteArray("KTR") << "KTR" << "";
        QTest::newRow("usb") << int(COMM_USB) << QByteArray("USB-KQ4,COM7") << "USB-KQ4" << "COM7";
        QTest::newRow("long name") << int(COMM_SERIAL) << QByteArray("ABCDEFGHIJKLMNO,COM4") << "ABCDEFGHIJ" << "COM4";
    }

    void serialReportIsListedAndConnected()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, report);
        QFETCH(QString, name);
        QFETCH(QString, address);
        MeterList list;
        // The readyConnectMeter arguments come in the order protocol, address, name.
        QSignalSpy connect(&list, &MeterList::readyConnectMeter);
        TraceRecorder trace;
        list.onDeviceDetected(kind, report);

        // A serial or USB report skips the detected list completely and ends up as the single
        // connected entry.
        QCOMPARE(list.detectedCount(), 0);
        QCOMPARE(list.connectedCount(), 1);
        const DetectedMeter* meter = list.connectedAt(0);
        QCOMPARE(meter->name, name);
        QCOMPARE(meter->address, address);
        QCOMPARE(int(meter->commProto), kind);
        QCOMPARE(meter->text(), name + QLatin1Char('\t') + address);
        QCOMPARE(connect.count(), 1);
        QCOMPARE(connect.at(0).at(0).value<CommProtocol>(), CommProtocol(kind));
        QCOMPARE(connect.at(0).at(1).toString(), address);
        QCOMPARE(connect.at(0).at(2).toString(), name);
        QVERIFY(trace.contains("STATUS/CONNECT: List connected meters size=1"));
    }

    // Network meters are never connected automatically, even when several have been found.
    void networkMeetersAreListedNotConnected()
    {
        MeterList list;
        QSignalSpy connect(&list, &MeterList::readyConnectMeter);
        for (quint8 host : { 1, 2, 3 })
            list.onDeviceDetected(COMM_NETWORK, networkReply("A", host));
        // The same name from three addresses is listed as "A", "A(1)", "A(2)", and each entry
        // keeps its own address.
        QCOMPARE(detectedNames(list), QStringList({ "A", "A(1)", "A(2)" }));
        QCOMPARE(list.detectedAt(2)->address, QStringLiteral("192.168.1.3"));
        QCOMPARE(list.detectedAt(2)->commProto, COMM_NETWORK);
        QCOMPARE(list.detectedAt(2)->text(), QStringLiteral("A(2)\t192.168.1.3"));
        QCOMPARE(list.connectedCount(), 0);
        QCOMPARE(connect.count(), 0);
    }

    // Each row, sent after "A" at host 1, must leave the lists unchanged. The cases are a reused
    // address under a different name, a wrong tag, serial text sent as network, and an unknown
    // kind 7.
    void networkRepliesThatAddNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("reply");
        QByteArray otherTag = networkReply("B", 1);
        // Sets the first byte to a value that always differs from the real one, so the tag no
        // longer matches whatever NetworkTag holds.
        otherTag[0] = otherTag[0] == '9' ? '8' : '9';
        QTest::newRow("address listed already") << int(COMM_NETWORK) << networkReply("B", 1);
        QTest::newRow("other tag") << int(COMM_NETWORK) << otherTag;
        QTest::newRow("serial text as network") << int(COMM_NETWORK) << QByteArray("PW7,COM4");
        QTest::newRow("unknown kind") << 7 << networkReply("B", 9);
    }

    void networkRepliesThatAddNothing()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, reply);
        MeterList list;
        list.onDeviceDetected(COMM_NETWORK, networkReply("A", 1));
        list.onDeviceDetected(kind, reply);
        QCOMPARE(detectedNames(list), QStringList({ "A" }));
        QCOMPARE(list.connectedCount(), 0);
    }

    void shortNetworkReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("tag only") << NetworkTag::bytes() << "" << "0.0.0.0";
        QTest::newRow("name, no address") << NetworkTag::bytes() + "PW7" << "PW7" << "0.0.0.0";
        // The NUL padding after "PW7" is not kept in the name.
        QTest::newRow("two address bytes") << NetworkTag::bytes() + QByteArray("PW7\0\0\0\0\0\0\0\xC0\xA8", 12)
                                           << "PW7" << "192.168.0.0";
        QTest::newRow("30 bytes") << networkReply("ABCDEFGHIJ", 20) + "12345678" << "ABCDEFGHIJ" << "192.168.1.20";
    }

    void shortNetworkReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, name);
        QFETCH(QString, address);
        MeterList list;
        list.onDeviceDetected(COMM_NETWORK, reply);
        QCOMPARE(list.detectedCount(), 1);
        QCOMPARE(list.detectedAt(0)->name, name);
        QCOMPARE(list.detectedAt(0)->address, address);
    }

    // Rows for the suffix rules. A trailing "(9)" is bumped to "(10)", but a repeated "A(10)" gets
    // a second suffix "(1)". A non-digit in the parentheses counts as zero and is replaced by
    // "(1)". Names are compared on their first ten characters, so "ABCDEFGHIJK" clashes with
    // "ABCDEFGHIJ".
    void repeatedNames_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("second and third") << QStringList({ "X", "X", "X" }) << QStringList({ "X", "X(1)", "X(2)" });
        QTest::newRow("nine becomes ten") << QStringList({ "A(9)", "A(9)" }) << QStringList({ "A(9)", "A(10)" });
        QTest::newRow("ten gets another suffix") << QStringList({ "A(10)", "A(10)" })
                                                 << QStringList({ "A(10)", "A(10)(1)" });
        QTest::newRow("letter counts as zero") << QStringList({ "B(x)", "B(x)" }) << QStringList({ "B(x)", "B(1)" });
        QTest::newRow("first ten characters") << QStringList({ "ABCDEFGHIJ", "ABCDEFGHIJK" })
                                              << QStringList({ "ABCDEFGHIJ", "ABCDEFGHIJK(1)" });
        QTest::newRow("other names") << QStringList({ "KTR", "PW7" }) << QStringList({ "KTR", "PW7" });
    }

    void repeatedNames()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, listed);
        MeterList list;
        // Each name gets a different address, so only the names can clash and the address check
        // cannot drop any entry.
        for (int i = 0; i < added.size(); ++i)
            list.addDetectedMeter(COMM_NETWORK, added[i], QStringLiteral("10.0.0.%1").arg(i + 1));
        QCOMPARE(detectedNames(list), listed);
    }

    // A serial report connects its own meter and leaves the network entry waiting in the detected
    // list.
    void serialConnectsTheReportedMeter()
    {
        MeterList list;
        QSignalSpy connect(&list, &MeterList::readyConnectMeter);
        list.onDeviceDetected(COMM_NETWORK, networkReply("NET", 5));
        list.onDeviceDetected(COMM_SERIAL, QByteArray("KTR,COM4"));
        QCOMPARE(list.connectedAt(0)->name, QStringLiteral("KTR"));
        QCOMPARE(detectedNames(list), QStringList({ "NET" }));

        // Disconnected, the meter's entry goes back; found again, that entry
        // is the one connected, whatever else is selected.
        list.on_disconnectButton_clicked();
        QCOMPARE(detectedNames(list), QStringList({ "NET", "KTR" }));
        // Selects "NET" so the test can show that the reported entry, not the selected one, is the
        // one that gets connected.
        list.findChild<QListWidget*>(QStringLiteral("listDetectedMeters"))->setCurrentRow(0);
        list.onDeviceDetected(COMM_SERIAL, QByteArray("KTR,COM4"));
        QCOMPARE(list.connectedAt(0)->address, QStringLiteral("COM4"));
        QCOMPARE(detectedNames(list), QStringList({ "NET" }));
        // One signal for each serial report. Disconnecting does not emit readyConnectMeter.
        QCOMPARE(connect.count(), 2);
    }

    // The connect button takes the current row of listDetectedMeters, and the signal carries that
    // entry's address.
    void connectTakesTheSelectedEntry()
    {
        MeterList list;
        list.onDeviceDetected(COMM_NETWORK, networkReply("A", 1));
        list.onDeviceDetected(COMM_NETWORK, networkReply("B", 2));
        QSignalSpy connect(&list, &MeterList::readyConnectMeter);
        list.findChild<QListWidget*>(QStringLiteral("listDetectedMeters"))->setCurrentRow(1);
        list.findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        QCOMPARE(list.connectedAt(0)->name, QStringLiteral("B"));
        QCOMPARE(detectedNames(list), QStringList({ "A" }));
        QCOMPARE(connect.at(0).at(1).toString(), QStringLiteral("192.168.1.2"));

        // One meter is connected at a time: the next replaces it.
        list.connectSelected();
        QCOMPARE(list.connectedCount(), 1);
        QCOMPARE(list.connectedAt(0)->name, QStringLiteral("A"));
        QCOMPARE(list.detectedCount(), 0);
        list.connectSelected(); // nothing left to connect
        // The connectSelected call on an empty detected list emitted nothing.
        QCOMPARE(connect.count(), 2);
    }

    // With nothing connected the button emits nothing. After that it moves the entry back to the
    // detected list and emits readyDisconnectMeter with its protocol and address.
    void disconnectButton()
    {
        MeterList list;
        QSignalSpy disconnect(&list, &MeterList::readyDisconnectMeter);
        TraceRecorder trace;
        list.findChild<QPushButton*>(QStringLiteral("disconnectButton"))->click();
        QCOMPARE(disconnect.count(), 0);

        list.onDeviceDetected(COMM_SERIAL, QByteArray("PW7,COM3"));
        list.findChild<QPushButton*>(QStringLiteral("disconnectButton"))->click();
        QCOMPARE(list.connectedCount(), 0);
        QCOMPARE(list.detectedAt(0)->text(), QStringLiteral("PW7\tCOM3"));
        QCOMPARE(disconnect.count(), 1);
        QCOMPARE(disconnect.at(0).at(0).value<CommProtocol>(), COMM_SERIAL);
        QCOMPARE(disconnect.at(0).at(1).toString(), QStringLiteral("COM3"));
        // The trace must show "Deleting item" before "Item deleted".
        QVERIFY(trace.lines().indexOf("Deleting item") < trace.lines().indexOf("Item deleted"));
    }

    void disconnectAll()
    {
        // Trace lines from disconnectAll start with 50 asterisks. The number after "disconnecting"
        // differs between the empty case and the non-empty case.
        const QString marker(50, QLatin1Char('*'));
        MeterList list;
        QSignalSpy disconnect(&list, &MeterList::readyDisconnectMeter);
        {
            TraceRecorder trace;
            list.disconnectAll();
            QCOMPARE(trace.lines(), QStringList({ marker + "MeterList disconnecting1",
                                        "No meters on connected list while trying to disconnect" }));
        }
        list.onDeviceDetected(COMM_SERIAL, QByteArray("PW7,COM3"));
        TraceRecorder trace;
        list.disconnectAll();
        QCOMPARE(trace.count(marker + "MeterList disconnecting2"), 1);
        QCOMPARE(list.connectedCount(), 0);
        // disconnectAll returns the meter to the detected list and emits one readyDisconnectMeter.
        QCOMPARE(detectedNames(list), QStringList({ "PW7" }));
        QCOMPARE(disconnect.count(), 1);
    }

    // onConnectionLost matches entries by address. An unknown address such as COM9 leaves the
    // entry in place, while COM3 removes it without putting it back on the detected list.
    void connectionLostRemovesTheEntry()
    {
        MeterList list;
        list.onDeviceDetected(COMM_SERIAL, QByteArray("PW7,COM3"));
        list.onConnectionLost(QStringLiteral("COM9"));
        QCOMPARE(list.connectedCount(), 1);
        list.onConnectionLost(QStringLiteral("COM3"));
        QCOMPARE(list.connectedCount(), 0);
    }

    // The detect button only emits detect. The scan itself happens elsewhere.
    void detectButtonAsksForDetection()
    {
        MeterList list;
        QSignalSpy detect(&list, &MeterList::detect);
        list.findChild<QPushButton*>(QStringLiteral("detectButton"))->click();
        QCOMPARE(detect.count(), 1);
    }

    // Four detected entries still register only one timer on the list, so timers are shared rather
    // than made for each entry.
    void oneTimerHowEverManyEntries()
    {
        MeterList list;
        for (quint8 host : { 1, 2, 3, 4 })
            list.onDeviceDetected(COMM_NETWORK, networkReply("A", host));
        QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(&list).size(), 1);
    }

    // Each clear method empties only its own list, so both are called and the total must be zero.
    void clearLists()
    {
        MeterList list;
        list.onDeviceDetected(COMM_NETWORK, networkReply("A", 1));
        list.onDeviceDetected(COMM_SERIAL, QByteArray("PW7,COM3"));
        list.clearDetectedList();
        list.clearConnectedList();
        QCOMPARE(list.detectedCount() + list.connectedCount(), 0);
    }
};

// The macro supplies main for this test class. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
TARNWICK_TEST_MAIN(MeterListTest)
#include "tst_meterlist.moc"
