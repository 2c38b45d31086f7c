/*
 * Tests how a Meter reads its directory into the data-set panel through DataSetRig, either from
 * memory (GETDIR) or from the SD card (GET_SD_DIR). Storage contents, reply cuts and SD error
 * codes are set before readDirectory; results are read from the panel rows, the status and message
 * texts, the traces, and the emulated meter's recorded commands. The SD error cases also check
 * that a failed read keeps the list and the kept copies from an earlier successful read.
 */
#include "control/DataSetRig.h"
#include "support/TestMain.h"

// A meter's directory of data sets, from its memory or its SD card, into the
// data-set panel.
class MeterDirectoryTest : public DataSetRig
{
    Q_OBJECT

private slots:
    void memoryDirectory_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QList<int>>("cuts");
        QTest::newRow("empty") << QList<int>() << QList<int>();
        QTest::newRow("sets 3, 600 and 1100") << QList<int>({ 3, 600, 1100 }) << QList<int>();
        // Per the row's name, the reply arrives in pieces of 1 and 17 bytes, then the rest.
        QTest::newRow("the same in 1, 17 bytes and the rest") << QList<int>({ 3, 600, 1100 }) << QList<int>({ 1, 17 });
        QList<int> many;
        // The odd numbers 1 to 63.
        for (int i = 0; i < 32; ++i)
            many.append(2 * i + 1);
        QTest::newRow("32 sets") << many << QList<int>();
    }

    // Memory sets are listed, never downloaded for the list; an empty memory
    // says so and goes on to the clock.
    void memoryDirectory()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(QList<int>, cuts);
        startMeter(false);
        for (int number : numbers)
            storage->addDataSet(number, 20 + number % 5, number % 3);
        // A cut reply has to be put back together before the entries are parsed.
        storage->cutNextReply(cuts);
        readDirectory();
        // An empty memory reports "Meter Memory Blank" and goes on to set the clock.
        if (numbers.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(messageSeen(QStringLiteral("Meter Memory Blank")), sequenceLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(traces->containsText(QStringLiteral("STATUS/METER: setMeterTime()")),
                                     sequenceLimitMs);
            QVERIFY(statusSeen(QStringLiteral("Ready")));
            QCOMPARE(rows(), 0);
        } else {
            awaitSequenceEnd();
            QCOMPARE(rows(), numbers.size());
            for (int i = 0; i < numbers.size(); ++i)
                QCOMPARE(panel()->getDataSetNumber(uint(i)), qint64(numbers.at(i)));
            QVERIFY(statusSeen(QStringLiteral("Downloading Data Sets")));
        }
        QCOMPARE(em->commands(EmulatedMeter::GETDIR).size(), 1);
        QVERIFY(em->commands(EmulatedMeter::GET_DATASET).isEmpty());
        // Each entry is 16 bytes: three sets give "48B", an empty memory "0B".
        QVERIFY(statusSeen(QStringLiteral("Downloading Directory Size = %1B").arg(numbers.size() * 16)));
    }

    void sdDirectoryErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("codeApart");
        // Only code 9 comes with the "No SD Card " message.
        QTest::newRow("no SD card") << 9 << "No SD Card " << false;
        QTest::newRow("file error") << 2 << "" << false;
        QTest::newRow("code 0x80") << 0x80 << "" << false;
        QTest::newRow("code 0xFF") << 0xFF << "" << false;
        // The one-byte first piece leaves the error code for the next chunk.
        QTest::newRow("code 0x80 after a chunk ending in 0x07") << 0x80 << "" << true;
    }

    void sdDirectoryErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, codeApart);
        startMeter(true);
        storage->addFile("a.csv", csvBytes(100));
        storage->setSdError(EmulatedMeter::GET_SD_DIR, code);
        if (codeApart)
            storage->cutNextReply({ 1 });
        readDirectory();
        QTRY_VERIFY_WITH_TIMEOUT(traces->containsText(QStringLiteral("STATUS/METER: setMeterTime()")),
                                 sequenceLimitMs);
        QVERIFY(messageSeen(QStringLiteral("Downloading Directory")));
        // The message is seen exactly when the row gives one.
        QCOMPARE(messageSeen(QStringLiteral("No SD Card ")), !message.isEmpty());
        QVERIFY(!messageSeen(QStringLiteral("Meter Memory Blank")));
        QVERIFY(statusSeen(QStringLiteral("Ready")));
        // The count is traced as the negated code, e.g. -128 for 0x80.
        QVERIFY(traces->contains(QStringLiteral("STATUS/DIR_RCVD: NumDir = %1").arg(-code)));
        QVERIFY(em->commands(EmulatedMeter::GET_FILE).isEmpty());
        QCOMPARE(rows(), 0);
        // The code follows "07" as two lowercase hex digits: 2 gives "0702", 0xFF gives "07ff".
        QVERIFY(traces->contains(QStringLiteral("ERROR/GET_SD_DIR: Error detected = 07")
                                 + QString::number(code, 16).rightJustified(2, QLatin1Char('0'))));
    }

    // An SD error answer lists nothing and takes no kept copy with it.
    void sdDirectoryErrorsKeepTheCopies_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("file error") << 2;
        QTest::newRow("code 0x80") << 0x80;
        QTest::newRow("code 0xFF") << 0xFF;
    }

    void sdDirectoryErrorsKeepTheCopies()
    {
        QFETCH(int, code);
        startMeter(true);
        storage->addFile("a.csv", csvBytes(100));
        // A second file with different contents, so that a changed copy would show at the end.
        storage->addFile("b.tsv", csvBytes(200, 1));
        readDirectory();
        awaitSequenceEnd();
        const QStringList kept = QDir(bufferFolder()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(kept, QStringList({ "a.csv", "b.tsv" }));
        // Counts rows added by the failing read, which must be none.
        SignalRecorder listed(meter, &Meter::add_data_set);
        traces->clear();
        storage->setSdError(EmulatedMeter::GET_SD_DIR, code);
        readDirectory();
        QTRY_VERIFY_WITH_TIMEOUT(traces->containsText(QStringLiteral("STATUS/METER: setMeterTime()")),
                                 sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QCOMPARE(listed.count(), 0);
        // The two rows from the first read stay.
        QCOMPARE(rows(), 2);
        QCOMPARE(QDir(bufferFolder()).entryList(QDir::Files, QDir::Name), kept);
        // The kept copy still holds the bytes of the first download.
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/b.tsv")), csvBytes(200, 1));
    }
};

TARNWICK_TEST_MAIN(MeterDirectoryTest)
#include "tst_meterdirectory.moc"
