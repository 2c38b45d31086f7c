#include "control/DataSetRig.h"
#include "support/TestMain.h"

// Downloads of a meter's data sets into the buffer folder: SD files, memory
// sets and their comparison with the kept copies, retries and names from the card.
class MeterDownloadsTest : public DataSetRig
{
    Q_OBJECT

private slots:
    // --- SD-card downloads ---

    void sdDownloads_data()
    {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("silentFirst");
        // An empty file is listed but has nothing to fetch.
        QTest::newRow("E.CSV empty, b.csv 999 bytes") << QList<QByteArray>({ "E.CSV", "b.csv" }) << QList<int>({ 0, 999 })
                                                      << QByteArray() << 0;
        QTest::newRow("b.csv, the meter silent at first") << QList<QByteArray>({ "b.csv" }) << QList<int>({ 999 })
                                                          << QByteArray() << 1;
        QTest::newRow("1300 bytes and 5 more") << QList<QByteArray>({ "LOG1.CSV" }) << QList<int>({ 1300 })
                                               << QByteArray("ABCDE") << 0;
        QTest::newRow("three files") << QList<QByteArray>({ "a.csv", "b.tsv", "c.txt" })
                                     << QList<int>({ 700, 1300, 40 }) << QByteArray() << 0;
    }

    void sdDownloads()
    {
        QFETCH(QList<QByteArray>, names);
        QFETCH(QList<int>, sizes);
        QFETCH(QByteArray, extra);
        QFETCH(int, silentFirst);
        startMeter(true);
        QList<QByteArray> contents;
        for (int i = 0; i < names.size(); ++i) {
            contents.append(csvBytes(sizes.at(i), i));
            storage->addFile(names.at(i), contents.last());
        }
        storage->setBytesAfterFile(extra);
        storage->ignoreNext(EmulatedMeter::GET_FILE, silentFirst);
        SignalRecorder totals(meter, &Meter::updateUIOnDownload);

        readDirectory();
        awaitSequenceEnd();

        QCOMPARE(rows(), names.size());
        int fetched = 0;
        qint64 total = 0;
        for (int i = 0; i < names.size(); ++i) {
            const QString copy = bufferFolder() + QLatin1Char('/') + QString::fromLatin1(names.at(i));
            if (sizes.at(i) == 0) {
                QVERIFY(!QFileInfo::exists(copy));
                continue;
            }
            QCOMPARE(readFile(copy), contents.at(i));
            ++fetched;
            total += sizes.at(i);
        }
        // Each file once, and once more after a silent request.
        QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), fetched + silentFirst);
        QCOMPARE(traces->count(QStringLiteral("STATUS/METER: onDownloadComplete()")), fetched);
        if (silentFirst)
            QVERIFY(traces->contains(QStringLiteral("TIMEOUT/DOWNLOAD: Timed out while downloading full set")));
        // The progress bar: the directory, the whole download, then each file.
        QList<qulonglong> maxima;
        for (const QVariantList& args : totals.emissions())
            maxima.append(args.first().toULongLong());
        QVERIFY(maxima.contains(qulonglong(total)));
        for (int i = 0; i < names.size(); ++i) {
            if (sizes.at(i) > 0)
                QVERIFY(maxima.contains(qulonglong(sizes.at(i))));
        }
        QVERIFY(statusSeen(QStringLiteral("Buffering File")));
        QVERIFY(!statusSeen(QStringLiteral("Download Failed on Data Set#0")));
    }

    // A file that is not text would reach no buffer file: it is listed, not fetched.
    void otherFileTypesAreNotFetched()
    {
        startMeter(true);
        storage->addFile("LOG.DAT", csvBytes(100));
        storage->addFile("b.csv", csvBytes(200));
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 2);
        QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 1);
        QCOMPARE(em->commands(EmulatedMeter::GET_FILE).first().name, QByteArray("b.csv"));
        QVERIFY(traces->contains(QStringLiteral("STATUS/METER/DOWNLOAD: Not a text file, not downloaded = LOG.DAT")));
        QCOMPARE(QDir(bufferFolder()).entryList(QDir::Files), QStringList({ "b.csv" }));
    }

    // Names from the card never lead outside the buffer folder: such a file
    // is neither fetched nor written, and the others are.
    void hostileSdNames()
    {
        startMeter(true);
        const QString outside = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/evil.csv");
        QFile::remove(outside);
        storage->addFile("../evil.csv", csvBytes(10));
        storage->addFile("ok.csv", csvBytes(300));
        storage->addFile("..", csvBytes(20));
        storage->addFile("last.csv", csvBytes(50));
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 4);
        QVERIFY(!QFileInfo::exists(outside));
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/ok.csv")), csvBytes(300));
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/last.csv")), csvBytes(50));
        QStringList requested;
        for (const EmulatedMeter::Command& c : em->commands(EmulatedMeter::GET_FILE))
            requested.append(QString::fromLatin1(c.name));
        QCOMPARE(requested, QStringList({ "ok.csv", "last.csv" }));
        QCOMPARE(traces->countStartingWith(QStringLiteral("ERROR/DOWNLOAD: Data set name refused")), 2);

        // Deleting it on the card removes nothing here.
        writeFile(outside, "mine");
        status->clear();
        postToWorker([this] { meter->onReadyDelete({ 0 }); });
        QTRY_VERIFY_WITH_TIMEOUT(em->commands(EmulatedMeter::GETDIR).size() + em->commands(EmulatedMeter::GET_SD_DIR).size() >= 2,
                                 sequenceLimitMs);
        QCOMPARE(em->commands(EmulatedMeter::DELETE_FILE).first().name, QByteArray("../evil.csv"));
        QCOMPARE(readFile(outside), QByteArray("mine"));
        QVERIFY(traces->contains(QStringLiteral("ERROR/DELETE: Delete Buffer Failed")));
        QFile::remove(outside);
    }

    // A card's names are its Latin-1 bytes: a kept copy of such a name
    // stays kept at the next directory read and is not fetched again.
    void latinNamesStayKept()
    {
        startMeter(true);
        const QByteArray wire("\xc4rger_\xe9t\xe9.csv");
        storage->addFile(wire, csvBytes(300));
        storage->addFile("b.csv", csvBytes(200, 1));
        readDirectory();
        awaitSequenceEnd();
        const QString copy = bufferFolder() + QLatin1Char('/') + QString::fromLatin1(wire);
        QCOMPARE(readFile(copy), csvBytes(300));
        QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 2);
        for (int read = 0; read < 2; ++read) {
            em->clearRecord();
            status->clear();
            traces->clear();
            readDirectory();
            awaitSequenceEnd();
            QVERIFY(em->commands(EmulatedMeter::GET_FILE).isEmpty());
            QCOMPARE(readFile(copy), csvBytes(300));
        }
    }

    // --- memory sets ---

    void memorySetDownloadWithProgress()
    {
        startMeter(false);
        storage->addDataSet(600, 250, 1);
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 1);
        // The view that follows sets the bar for its own loading: only the
        // totals given before it began are the download's. Both are emitted
        // in the worker, so the trace orders them.
        struct Totals
        {
            QMutex mutex;
            QList<qulonglong> beforeView;
        };
        const auto totals = std::make_shared<Totals>();
        TraceRecorder* const seen = traces.get();
        connect(
            meter, &Meter::updateUIOnDownload, meter,
            [totals, seen](qulonglong total) {
                if (seen->contains(QStringLiteral("STATUS/METER: onReadyViewSelectedDataSet()")))
                    return;
                QMutexLocker lock(&totals->mutex);
                totals->beforeView.append(total);
            },
            Qt::DirectConnection);
        SignalRecorder progress(meter->serialInterface, &SerialInterface::recordsDownloaded);

        downloadForView(0);
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("STATUS/METER/VIEW: Finished successfully")),
                                 sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));

        QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 250 }));
        {
            QMutexLocker lock(&totals->mutex);
            QCOMPARE(totals->beforeView, QList<qulonglong>({ 250 }));
        }
        QCOMPARE(progress.count(), 249);
        const QList<QList<float>> kept = keptRecords(600);
        QCOMPARE(kept.size(), 250);
        for (int r : { 0, 1, 137, 249 })
            QCOMPARE(kept.at(r), predicted(600, r));
        QCOMPARE(QFileInfo(keptCopy(600)).size(),
                 BufferFileFormat::headerBytes + 250 * BufferFileFormat::recordBytes(model.channels()));

        // Downloaded again: a fresh copy, not a second one appended.
        traces->clear();
        downloadForView(0);
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("STATUS/METER/VIEW: Finished successfully")),
                                 sequenceLimitMs);
        QCOMPARE(keptRecords(600).size(), 250);
    }

    // A set's times are the meter's: in the kept copy, record r of a set at
    // 0.1 s lies r x 100 ms after the first.
    void keptTimesFallOnThePeriodGrid()
    {
        startMeter(false);
        constexpr int records = 6000;
        storage->addDataSet(7, records);
        readDirectory();
        awaitSequenceEnd();
        downloadForView(0);
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("STATUS/METER/VIEW: Finished successfully")),
                                 sequenceLimitMs);
        QList<qint64> times;
        QCOMPARE(keptRecords(7, &times).size(), records);
        QList<int> offGrid;
        for (int r = 0; r < records; ++r) {
            if (times.at(r) - times.first() != qint64(r) * 100)
                offGrid.append(r);
        }
        QCOMPARE(offGrid, QList<int>());
    }

    // A set whose first records match its kept copy is not downloaded again;
    // one without a matching copy is, whole.
    void unchangedSetsAreSkippedByTheComparison()
    {
        startMeter(false);
        storage->addDataSet(3, 40);
        storage->addDataSet(1100, 6, 2);
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 2);

        status->clear();
        traces->clear();
        em->clearRecord();
        probeMemorySets({ 0, 1 });
        awaitSequenceEnd();
        QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 10, 40, 6, 6 }));
        QCOMPARE(traces->countStartingWith(QStringLiteral("STATUS/DOWNLOAD: Match not found")), 2);
        QCOMPARE(keptRecords(3).size(), 40);
        QCOMPARE(keptRecords(1100).size(), 6);
        QCOMPARE(keptRecords(3).at(39), predicted(3, 39));

        status->clear();
        traces->clear();
        em->clearRecord();
        probeMemorySets({ 0, 1 });
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Download Finished")), sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 10, 6 }));
        QCOMPARE(traces->count(QStringLiteral("STATUS/BUFFER: Found a match")), 2);
        // The probes left the kept copies as they were.
        QCOMPARE(keptRecords(3).size(), 40);
        QCOMPARE(keptRecords(1100).size(), 6);
    }
};

TARNWICK_TEST_MAIN(MeterDownloadsTest)
#include "tst_meterdownloads.moc"
