/*
 * Tests, on DataSetRig, how a Meter deletes data sets: the rig's storage holds meter-memory sets
 * or SD files, readDirectory and awaitSequenceEnd fill the panel, then onReadyDelete is posted to
 * the worker thread with the checked row indices. Results are read from the emulated meter's
 * recorded commands and their timestamps, from traces and messages, and from the kept copies on
 * disk. Where the record is cleared before the delete, command counts cover only the delete;
 * otherwise they include the first directory read.
 */
#include "control/DataSetRig.h"
#include "support/TestMain.h"

// Deleting a meter's data sets with their kept copies, one by one or all at
// once, and erasing its memory.
class MeterDeletesTest : public DataSetRig
{
    Q_OBJECT

private slots:
    // A stream stopped by the delete itself: each set's command goes out only
    // after the meter acknowledged the one before, then the directory is read.
    void deleteTwoOfThreeRightAfterAStream()
    {
        // false selects meter memory, where sets are named by page and removed one by one with
        // DELETE_SET.
        startMeter(false);
        const auto first = storage->addDataSet(3, 10);
        storage->addDataSet(600, 10);
        const auto third = storage->addDataSet(1100, 10);
        // A 300 ms acknowledgement makes the waits between commands measurable from the timestamps
        // checked below.
        storage->setAcknowledgeDelay(300);
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 3);
        // Each set gets a kept copy, so the end state shows which copies went with their sets.
        writeFile(keptCopy(3), "kept");
        writeFile(keptCopy(600), "kept");
        writeFile(keptCopy(1100), "kept");

        // Streaming is started first so that the delete has to stop it; three frames show that it
        // really runs.
        postToWorker([this] { meter->onStreaming(true); });
        QTRY_VERIFY_WITH_TIMEOUT(stream->frames().size() >= 3, sequenceLimitMs);
        em->clearRecord();
        // Rows 0 and 2 are sets 3 and 1100, which leaves set 600 alone in row 0.
        postToWorker([this] { meter->onReadyDelete({ 0, 2 }); });
        QTRY_VERIFY_WITH_TIMEOUT(!em->commands(EmulatedMeter::GETDIR).isEmpty(), sequenceLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 1, sequenceLimitMs);

        const QList<EmulatedMeter::Command> deletes = em->commands(EmulatedMeter::DELETE_SET);
        QCOMPARE(deletes.size(), 2);
        // Bytes 1 and 2 of a delete command carry the page, high byte first: a page of 0x0123 is
        // sent as 0x01 then 0x23.
        QCOMPARE(deletes.at(0).bytes.mid(1, 2), QByteArray(1, char(first.page >> 8)) + char(first.page & 0xFF));
        QCOMPARE(deletes.at(1).bytes.mid(1, 2), QByteArray(1, char(third.page >> 8)) + char(third.page & 0xFF));
        // 300 ms is 300,000,000 ns, the delay set at the top.
        const qint64 ackDelayNs = 300 * 1000000LL;
        QVERIFY(deletes.at(1).atNs - deletes.at(0).atNs >= ackDelayNs);
        // The directory is read only after the last delete was acknowledged.
        QVERIFY(em->commands(EmulatedMeter::GETDIR).first().atNs - deletes.at(1).atNs >= ackDelayNs);
        QCOMPARE(traces->countStartingWith(QStringLiteral("STATUS/METER: Delete Complete, thread = ")), 2);
        QCOMPARE(panel()->getDataSetNumber(0), qint64(600));
        QVERIFY(!QFileInfo::exists(keptCopy(3)));
        QVERIFY(QFileInfo::exists(keptCopy(600)));
        QVERIFY(!QFileInfo::exists(keptCopy(1100)));
    }

    void deleteOneWithoutAKeptCopy()
    {
        // true selects the SD card, where files are removed by name with DELETE_FILE.
        startMeter(true);
        storage->addFile("a.csv", csvBytes(100));
        storage->addFile("b.csv", csvBytes(200));
        readDirectory();
        awaitSequenceEnd();
        // The kept copy of b.csv is removed beforehand, so the delete finds none to take with it.
        QVERIFY(QFile::remove(bufferFolder() + QStringLiteral("/b.csv")));
        messages->clear();
        postToWorker([this] { meter->onReadyDelete({ 1 }); });
        // Two reads: the one at the start, since the record is not cleared, and the one after the
        // delete.
        QTRY_VERIFY_WITH_TIMEOUT(em->commands(EmulatedMeter::GET_SD_DIR).size() == 2, sequenceLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 1, sequenceLimitMs);
        QCOMPARE(em->commands(EmulatedMeter::DELETE_FILE).size(), 1);
        QCOMPARE(em->commands(EmulatedMeter::DELETE_FILE).first().name, QByteArray("b.csv"));
        QVERIFY(messageSeen(QStringLiteral("Deleting b.csv")));
        // The missing copy is only logged.
        QVERIFY(traces->contains(QStringLiteral("ERROR/DELETE: Delete Buffer Failed")));
        // The copy of the undeleted file stays.
        QVERIFY(QFileInfo::exists(bufferFolder() + QStringLiteral("/a.csv")));
    }

    void deleteAll_data()
    {
        QTest::addColumn<bool>("sdCard");
        QTest::newRow("meter memory: erase") << false;
        QTest::newRow("SD card: every file") << true;
    }

    // Every row checked: one command, every kept copy removed, the list
    // emptied, and the directory read again.
    void deleteAll()
    {
        QFETCH(bool, sdCard);
        startMeter(sdCard);
        if (sdCard) {
            storage->addFile("a.csv", csvBytes(100));
            storage->addFile("b.csv", csvBytes(200));
        } else {
            storage->addDataSet(3, 10);
            storage->addDataSet(4, 10);
        }
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 2);
        const QStringList copies = sdCard ? QStringList({ bufferFolder() + "/a.csv", bufferFolder() + "/b.csv" })
                                          : QStringList({ keptCopy(3), keptCopy(4) });
        for (const QString& copy : copies)
            writeFile(copy, "kept");
        // Counts deleteAllComplete, which the full delete must emit once.
        SignalRecorder emptied(meter, &Meter::deleteAllComplete);
        em->clearRecord();
        messages->clear();

        // Checking both rows of two means everything: one erase command is sent instead of a
        // delete per set.
        postToWorker([this] { meter->onReadyDelete({ 0, 1 }); });
        QTRY_COMPARE_WITH_TIMEOUT(emptied.count(), 1, sequenceLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(messageSeen(QStringLiteral("Meter Memory Blank")), sequenceLimitMs);
        // Lets any late command arrive before the counts below.
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QCOMPARE(em->commands(sdCard ? EmulatedMeter::ERASE_SD : EmulatedMeter::ERASE).size(), 1);
        QVERIFY(em->commands(EmulatedMeter::DELETE_SET).isEmpty());
        QVERIFY(em->commands(EmulatedMeter::DELETE_FILE).isEmpty());
        // One directory read follows the erase and finds the memory blank.
        QCOMPARE(em->commands(sdCard ? EmulatedMeter::GET_SD_DIR : EmulatedMeter::GETDIR).size(), 1);
        if (sdCard)
            QVERIFY(messageSeen(QStringLiteral("Deleting All")));
        for (const QString& copy : copies)
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 0, sequenceLimitMs);
    }

    // An empty checked list does nothing.
    void emptyDeleteDoesNothing()
    {
        startMeter(false);
        storage->addDataSet(3, 10);
        readDirectory();
        awaitSequenceEnd();
        em->clearRecord();
        postToWorker([this] { meter->onReadyDelete({}); });
        // A fixed wait, as nothing should happen that a signal could be awaited for.
        QTest::qWait(300);
        QVERIFY(em->commands(EmulatedMeter::DELETE_SET).isEmpty());
        QVERIFY(em->commands(EmulatedMeter::ERASE).isEmpty());
        QCOMPARE(rows(), 1);
    }
};

TARNWICK_TEST_MAIN(MeterDeletesTest)
#include "tst_meterdeletes.moc"
