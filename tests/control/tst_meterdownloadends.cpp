#include "control/DataSetRig.h"
#include "support/MeterSetCommands.h"
#include "support/TestMain.h"
#include "ui/ControlWidget.h"
#include "ui/MeterTreeView.h"

#include <QProgressBar>
#include <QTreeWidget>

// Downloads that end before their set is whole: the meter falls silent half-way
// through a reply and stays so past the retries, or the user stops or records
// meanwhile. The list stays as the meter's directory gave it and usable (whole
// copies shown, the rest fetched when viewed), the bar goes, a give-up is told,
// and a set is fetched in full once the meter answers again.
class MeterDownloadEndsTest : public DataSetRig
{
    Q_OBJECT

    // A give-up comes after six attempts of five seconds each; this bound is well past them.
    static constexpr int giveUpLimitMs = 120000;

    // The status texts as they reached this thread, in order; those from
    // sinceClick on came after the last click on a row.
    QStringList shown;
    int sinceClick = 0;

    void watchStatus()
    {
        shown.clear();
        sinceClick = 0;
        connect(meter, &Meter::setStatus, this, [this](const QString& text) { shown.append(text); },
                Qt::QueuedConnection);
    }

    QString lastShown() const { return shown.value(shown.size() - 1); }

    QTreeWidget* tree() const { return panel()->findChild<QTreeWidget*>(QStringLiteral("datasetTree")); }
    QProgressBar* bar() const { return panel()->findChild<QProgressBar*>(QStringLiteral("downloadProgress")); }

    // The list takes clicks and no download bar stands.
    bool listUsable() const { return tree()->isEnabled() && bar()->isHidden(); }

    // A click on a row's text, as the user views a set.
    void clickRow(int row)
    {
        sinceClick = shown.size();
        QTreeWidgetItem* item = tree()->topLevelItem(row);
        QVERIFY(item);
        emit tree()->itemClicked(item, 0);
    }

    // Clicked and shown; false when it is not shown in time.
    bool viewed(int row)
    {
        clickRow(row);
        return QTest::qWaitFor([this] { return shown.mid(sinceClick).contains(QStringLiteral("Data Set Loaded")); },
                               sequenceLimitMs);
    }

    ControlWidget* controls() const { return gui->treeView->controlWidget; }

    // A card log of the gaussmeter's columns, whole lines of at least n bytes in all.
    static QByteArray cardLog(int n, int seed)
    {
        QByteArray text = "#Time,Bx (gauss),By (gauss),Bz (gauss)\r\n";
        for (int line = 0; text.size() < n; ++line)
            text += "00:" + QByteArray::number(line / 60 % 60).rightJustified(2, '0') + ':'
                + QByteArray::number(line % 60).rightJustified(2, '0') + ".500," + QByteArray::number(line + seed)
                + ".25,-1.50," + QByteArray::number(100 + line % 50) + ".00\r\n";
        return text;
    }

    QStringList keptFiles() const { return QDir(bufferFolder()).entryList(QDir::Files, QDir::Name); }

    // A memory set of 6000 records and a small one, the small one viewed
    // and kept; then the large one's view is started and its reply stops
    // half-way.
    void startMemoryDownloadThatFallsSilent()
    {
        startMeter(false);
        watchStatus();
        const MeterStorage::DataSet big = storage->addDataSet(1, 6000);
        storage->addDataSet(2, 40);
        readDirectory();
        awaitSequenceEnd();
        // The list's state reaches this thread by queued signals.
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 2, sequenceLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(listUsable(), sequenceLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(viewed(1), sequenceLimitMs);
        QVERIFY(QFileInfo::exists(keptCopy(2)));
        em->clearRecord();
        traces->clear();
        em->fallSilentInReply(EmulatedMeter::GET_DATASET, 6000 * storage->recordBytes(big, 0).size() / 2);
        clickRow(0);
        QTRY_VERIFY_WITH_TIMEOUT(em->hasFallenSilent(), sequenceLimitMs);
    }

    // Two card files read at connect, the second's reply stopping half-way.
    void startCardDownloadsThatFallSilent()
    {
        startMeter(true);
        watchStatus();
        storage->addFile("LOG1.CSV", cardLog(3000, 0));
        storage->addFile("LOG2.CSV", cardLog(40000, 1));
        em->fallSilentInReply(EmulatedMeter::GET_FILE, cardLog(40000, 1).size() / 2, 1);
        readDirectory();
        QTRY_VERIFY_WITH_TIMEOUT(em->hasFallenSilent(), sequenceLimitMs);
        QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 2);
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/LOG1.CSV")), cardLog(3000, 0));
    }

    // After the download ended: every set listed and usable, nothing of the
    // unfinished one kept, the whole copy viewed from the disk and the other
    // set fetched in full.
    void checkListAndFetchAgain(int wholeRow, int unfinishedRow, const QString& unfinishedCopy,
                                const std::function<void()>& fetchedInFull)
    {
        QCOMPARE(rows(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(listUsable(), sequenceLimitMs);
        QVERIFY(!QFileInfo::exists(unfinishedCopy));
        QCOMPARE(keptFiles().size(), 1);

        em->setSilent(false);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        em->clearRecord();
        QVERIFY(viewed(wholeRow));
        QVERIFY(em->commands(EmulatedMeter::GET_DATASET).isEmpty());
        QVERIFY(em->commands(EmulatedMeter::GET_FILE).isEmpty());

        QVERIFY(viewed(unfinishedRow));
        fetchedInFull();
        // The bar names the set shown; the list goes on taking clicks.
        QVERIFY(tree()->isEnabled());
    }

private slots:
    // --- the meter falls silent past the retries ---

    // A view's download given up: the list keeps both sets, the status names
    // the failure, and the set comes whole once the meter answers.
    void memorySetGivenUp()
    {
        startMemoryDownloadThatFallsSilent();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("ERROR/TIMEOUT: Out of retries")), giveUpLimitMs);
        QCOMPARE(em->commands(EmulatedMeter::GET_DATASET).size(), 6);
        const QString failure = QStringLiteral("Time Out, Download Failed on Data Set#1");
        QTRY_COMPARE_WITH_TIMEOUT(lastShown(), failure, sequenceLimitMs);
        // A view's download is no part of the connect sequence: no clock after it.
        QVERIFY(!traces->containsText(QStringLiteral("STATUS/METER: setMeterTime()")));

        checkListAndFetchAgain(1, 0, keptCopy(1), [this] {
            QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 6000 }));
            const QList<QList<float>> kept = keptRecords(1);
            QCOMPARE(kept.size(), 6000);
            QCOMPARE(kept.last(), predicted(1, 5999));
        });
        QCOMPARE(keptFiles().size(), 2);
    }

    // The card's files at connect: the file read whole stays listed and
    // viewable, the one given up is told and fetched in full when viewed,
    // and the connect sequence still sets the clock.
    void cardFileGivenUpAtConnect()
    {
        startCardDownloadsThatFallSilent();
        if (QTest::currentTestFailed())
            return;
        MeterSetCommands clock(*em, model);
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("ERROR/TIMEOUT: Out of retries")), giveUpLimitMs);
        QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 1 + 6);
        const QString failure = QStringLiteral("Time Out, Download Failed on LOG2.CSV");
        QTRY_VERIFY_WITH_TIMEOUT(shown.contains(failure), sequenceLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(traces->containsText(QStringLiteral("STATUS/METER: setMeterTime()")),
                                 sequenceLimitMs);
        // The clock is set once the meter answers; the failure stays told.
        em->setSilent(false);
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("STATUS/METER: setMeterDate() SUCCESS!!!")),
                                 giveUpLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(lastShown(), failure, sequenceLimitMs);

        const QString copy = bufferFolder() + QStringLiteral("/LOG2.CSV");
        checkListAndFetchAgain(0, 1, copy, [this, copy] {
            QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 1);
            QCOMPARE(readFile(copy), cardLog(40000, 1));
        });
    }

    // --- the user ends a download ---

    void userEndsAMemorySetDownload_data()
    {
        QTest::addColumn<bool>("record");
        QTest::newRow("Stop") << false;
        QTest::newRow("Record") << true;
    }

    void userEndsAMemorySetDownload()
    {
        QFETCH(bool, record);
        startMemoryDownloadThatFallsSilent();
        if (QTest::currentTestFailed())
            return;
        // Pressed while the download waits for the rest of the reply.
        QTRY_VERIFY_WITH_TIMEOUT(!bar()->isHidden(), sequenceLimitMs);
        traces->clear();
        if (record) {
            emit controls()->readyRecord(true);
            QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("Confirming Settings")), sequenceLimitMs);
        } else {
            emit controls()->stop();
            QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("STATUS/METER: Meter stopped")), sequenceLimitMs);
        }

        checkListAndFetchAgain(1, 0, keptCopy(1), [this] {
            QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 6000 }));
            QCOMPARE(keptRecords(1).size(), 6000);
        });
        // Ended by the user, not given up: no failure told.
        QVERIFY(!shown.contains(QStringLiteral("Time Out, Download Failed on Data Set#1")));
    }

    // Stop during the card's downloads at connect.
    void stopDuringTheCardDownloadsAtConnect()
    {
        startCardDownloadsThatFallSilent();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!bar()->isHidden(), sequenceLimitMs);
        traces->clear();
        emit controls()->stop();
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("STATUS/METER: Meter stopped")), sequenceLimitMs);

        const QString copy = bufferFolder() + QStringLiteral("/LOG2.CSV");
        checkListAndFetchAgain(0, 1, copy, [this, copy] {
            QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 1);
            QCOMPARE(readFile(copy), cardLog(40000, 1));
        });
        QVERIFY(!shown.contains(QStringLiteral("Time Out, Download Failed on LOG2.CSV")));
    }
};

TARNWICK_TEST_MAIN(MeterDownloadEndsTest)
#include "tst_meterdownloadends.moc"
