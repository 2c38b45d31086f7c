#include "control/DataSetRig.h"
#include "control/TableLines.h"
#include "support/TestMain.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {
// The value columns of a table or file line, trimmed.
QStringList valuesOf(const QString& line)
{
    QStringList fields = line.split(QRegularExpression(QStringLiteral("[,\t]")));
    fields.removeFirst();
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}

// The gaussmeter's ranges: limit and decimals of every channel.
const float rangeLimits[] = { 199.99f, 1999.9f, 19999.0f };
const int rangeDecimals[] = { 2, 2, 0 };

// Record decimals of a set recorded in a range: the time group first.
QList<int> recordDecimals(int range)
{
    return { 1, rangeDecimals[range], rangeDecimals[range], rangeDecimals[range] };
}

// The meter's status texts in this thread's order of arrival; the
// connection ends with the log.
struct StatusLog : QObject
{
    explicit StatusLog(Meter* meter)
    {
        connect(meter, &Meter::setStatus, this, [this](const QString& text) { texts.append(text); },
                Qt::QueuedConnection);
    }
    QStringList texts;
};

QStringList dataLinesOf(const QByteArray& bytes)
{
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
            lines.append(QString::fromLatin1(trimmed));
    }
    return lines;
}
} // namespace

// Viewing and combining stored data sets against an emulated meter: a set
// without a kept copy is downloaded once and shown, then shown from its copy;
// a set in its own range; memory sets combined into one file.
class MeterViewTest : public DataSetRig
{
    Q_OBJECT

    // A kept copy of a memory set as a download leaves it, 3 channels.
    void writeKeptCopy(int setNumber, int adcIndex, const QList<QList<float>>& records)
    {
        QByteArray bytes(int(BufferFileFormat::headerBytes), '\0');
        qToBigEndian<qint32>(1000, bytes.data());
        qToBigEndian<qint64>(0, bytes.data() + 4);
        qToBigEndian<qint32>(3, bytes.data() + 12);
        qToBigEndian<qint32>(adcIndex, bytes.data() + 16);
        for (int r = 0; r < records.size(); ++r) {
            char record[BufferFileFormat::recordBytes(3)];
            qToBigEndian<qint64>(1000 + r * 100, record);
            for (int c = 0; c < 3; ++c) {
                quint32 bits = 0;
                std::memcpy(&bits, &records.at(r).at(c), sizeof bits);
                qToBigEndian<quint32>(bits, record + BufferFileFormat::timeBytes + c * BufferFileFormat::valueBytes);
            }
            bytes.append(record, int(sizeof record));
        }
        writeFile(keptCopy(setNumber), bytes);
    }

    void view(int row)
    {
        status->clear();
        postToWorker([this, row] { meter->onReadyViewSelectedDataSet({ row }); });
    }

    // What the meter sent for a set, as floats and as texts in the set's decimals.
    QList<QList<float>> sentValues(const MeterStorage::DataSet& set) const
    {
        QList<QList<float>> records;
        for (int r = 0; r < set.records; ++r) {
            QList<float> record;
            for (int c = 0; c < model.channels(); ++c)
                record.append(float(storage->value(set, r, c)));
            records.append(record);
        }
        return records;
    }

    QList<QStringList> sentTexts(const MeterStorage::DataSet& set) const
    {
        QList<QStringList> lines;
        for (int r = 0; r < set.records; ++r) {
            QStringList line;
            for (int c = 0; c < model.channels(); ++c)
                line.append(QString::number(storage->value(set, r, c), 'f', set.decimals.at(c + 1)));
            lines.append(line);
        }
        return lines;
    }

    static QList<QStringList> valuesOfLines(const QStringList& lines)
    {
        QList<QStringList> values;
        for (const QString& line : lines)
            values.append(valuesOf(line));
        return values;
    }

    // Sets 1, 2 and 3 recorded in ranges 0, 2 and 1 (the meter's); set 2
    // viewed, so kept, the others not.
    void threeSetsTheSecondViewed(QList<MeterStorage::DataSet>* sets)
    {
        startMeter(false);
        *sets = { storage->addDataSet(1, 4, 0, -1, 0, recordDecimals(0)),
                  storage->addDataSet(2, 5, 0, -1, 2, recordDecimals(2)),
                  storage->addDataSet(3, 6, 0, -1, 1, recordDecimals(1)) };
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 3);
        view(1);
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Data Set Loaded")), sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
    }

    void startInRange(int range)
    {
        startMeter(false, [range](MeterModel& m) {
            m.settingsText.replace("VAR_ADC=1", "VAR_ADC=" + QByteArray::number(range));
        });
    }

private slots:
    // Downloaded at the first view, shown from the kept copy at the second.
    void viewsAMemorySetDownloadedOnce()
    {
        startMeter(false);
        storage->addDataSet(2, 7);
        readDirectory();
        awaitSequenceEnd();
        const qint64 copyBytes = BufferFileFormat::headerBytes + 7 * BufferFileFormat::recordBytes(model.channels());
        for (int click = 0; click < 2; ++click) {
            em->clearRecord();
            view(0);
            QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Data Set Loaded")), sequenceLimitMs);
            QTRY_COMPARE(tableLines(gui->dataTable).size(), 7);
            QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
            QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)),
                     click == 0 ? QList<qint64>({ 7 }) : QList<qint64>());
            QCOMPARE(QFileInfo(keptCopy(2)).size(), copyBytes);
        }
        QCOMPARE(keptRecords(2).last(), predicted(2, 6));
    }

    void viewsAnSdFileDownloadedOnce()
    {
        startMeter(true);
        // A log of the gaussmeter's own columns.
        QByteArray content = "#Time,Bx (gauss),By (gauss),Bz (gauss)\r\n";
        for (int line = 0; line < 12; ++line)
            content += "00:00:" + QByteArray::number(line).rightJustified(2, '0') + ".500," + QByteArray::number(line * 3)
                + ".25,-1.50," + QByteArray::number(100 + line) + ".00\r\n";
        storage->addFile("LOG1.CSV", content);
        readDirectory();
        awaitSequenceEnd();
        const QString copy = bufferFolder() + QStringLiteral("/LOG1.CSV");
        QVERIFY(QFile::remove(copy));
        const int lines = dataLinesOf(content).size();
        for (int click = 0; click < 2; ++click) {
            em->clearRecord();
            view(0);
            QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Data Set Loaded")), sequenceLimitMs);
            QTRY_COMPARE(tableLines(gui->dataTable).size(), lines);
            QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
            QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), click == 0 ? 1 : 0);
            QCOMPARE(readFile(copy), content);
        }
        QCOMPARE(valuesOf(tableLines(gui->dataTable).at(5)), QStringList({ "15.25", "-1.50", "105.00" }));
    }

    // A log that grew on the card since its copy was kept (by less than a
    // tenth) is fetched again: the view and the saved file hold the grown
    // file, not the copy kept before.
    void aGrownSdFileIsFetchedAgain()
    {
        startMeter(true);
        QByteArray content = "#Time,Bx (gauss),By (gauss),Bz (gauss)\r\n";
        const auto line = [](int i) {
            return "00:" + QByteArray::number(i / 60).rightJustified(2, '0') + ':'
                + QByteArray::number(i % 60).rightJustified(2, '0') + ".500," + QByteArray::number(i) + ".25,-1.50,"
                + QByteArray::number(100 + i) + ".00\r\n";
        };
        int lines = 0;
        for (; lines < 40; ++lines)
            content += line(lines);
        storage->addFile("LOG1.CSV", content);
        readDirectory();
        awaitSequenceEnd();
        const QString copy = bufferFolder() + QStringLiteral("/LOG1.CSV");
        QCOMPARE(readFile(copy), content);

        QByteArray grown = content;
        while (grown.size() < content.size() * 105 / 100)
            grown += line(lines++);
        QVERIFY(grown.size() < content.size() * 110 / 100);
        storage->addFile("LOG1.CSV", grown);
        em->clearRecord();
        status->clear();
        readDirectory();
        awaitSequenceEnd();
        view(0);
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Data Set Loaded")), sequenceLimitMs);
        QTRY_COMPARE(tableLines(gui->dataTable).size(), lines);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 1);
        QCOMPARE(readFile(copy), grown);

        QString saved;
        inWorker([&] {
            saved = meter->uniqueFileName(meter->meterDataDir().absolutePath() + QStringLiteral("/LOG1.CSV"),
                                          QStringLiteral("csv"));
        });
        postToWorker([this] { meter->transferBufferedDataSet(QStringLiteral("LOG1.CSV")); });
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("LOG1.CSV saved!")), sequenceLimitMs);
        QCOMPARE(readFile(saved), grown);
    }

    // A set shows in the range it was recorded in, whatever the meter's is
    // now (range 1: two decimals, up to 1999.9; range 2: none, up to 19999).
    void viewsAKeptSetInItsOwnRange_data()
    {
        QTest::addColumn<int>("adcIndex");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("range 2") << 2 << QStringList({ "5000", "-12000", "7" });
        QTest::newRow("range 1, the meter's") << 1 << QStringList({ "1---.--", "-1---.--", "7.00" });
    }
    void viewsAKeptSetInItsOwnRange()
    {
        QFETCH(int, adcIndex);
        QFETCH(QStringList, shown);
        startMeter(false);
        storage->addDataSet(9, 2, 0, -1, adcIndex);
        readDirectory();
        awaitSequenceEnd();
        quint8 meterRange = 0;
        inWorker([&] { meterRange = meter->settings->adcIndex; });
        QCOMPARE(int(meterRange), 1);
        writeKeptCopy(9, adcIndex, { { 5000.0f, -12000.0f, 7.0f }, { 1.0f, 2.0f, 3.0f } });
        em->clearRecord();
        view(0);
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Data Set Loaded")), sequenceLimitMs);
        QTRY_COMPARE(tableLines(gui->dataTable).size(), 2);
        QVERIFY(em->commands(EmulatedMeter::GET_DATASET).isEmpty());
        QCOMPARE(valuesOf(tableLines(gui->dataTable).first()), shown);
        if (adcIndex != 2)
            return;
        // Nothing bounded by the meter's own range.
        QList<float> first;
        inWorker([&] {
            QVector<float> values[MeterDataBuffer::maxChannels];
            meter->dataBuffer->readAllData(values);
            for (int c = 0; c < 3; ++c)
                first.append(values[c].value(0));
        });
        QCOMPARE(first, QList<float>({ 5000.0f, -12000.0f, 7.0f }));
    }

    // A set recorded in another range than the meter's now: every value the
    // meter sent, from the first record on, is in the kept copy, the view, the
    // saved file and the combine, in the set's own decimals; a stream after
    // it is in the meter's range, which nothing changed.
    void aSetOfAnotherRangeKeepsItsValues_data()
    {
        QTest::addColumn<int>("meterRange");
        QTest::addColumn<int>("setRange");
        QTest::newRow("set in range 2, beyond the meter's range 0") << 0 << 2;
        QTest::newRow("set in range 1, finer than the meter's range 2") << 2 << 1;
    }
    void aSetOfAnotherRangeKeepsItsValues()
    {
        QFETCH(int, meterRange);
        QFETCH(int, setRange);
        startInRange(meterRange);
        const MeterStorage::DataSet own = storage->addDataSet(1, 4, 0, -1, meterRange, recordDecimals(meterRange));
        const MeterStorage::DataSet other = storage->addDataSet(2, 5, 0, -1, setRange, recordDecimals(setRange));
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 2);

        view(1);
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Data Set Loaded")), sequenceLimitMs);
        QTRY_COMPARE(tableLines(gui->dataTable).size(), other.records);
        QCOMPARE(keptRecords(2), sentValues(other));
        QCOMPARE(valuesOfLines(tableLines(gui->dataTable)), sentTexts(other));

        // Saved while the store shows the other set.
        view(0);
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Data Set Loaded")), sequenceLimitMs);
        QTRY_COMPARE(tableLines(gui->dataTable).size(), own.records);
        QString saved;
        QString combined;
        inWorker([&] {
            saved = meter->makeFileName(0, 2);
            combined = meter->makeFileName(1, 1);
        });
        status->clear();
        postToWorker([this] { meter->save_buffered_data_set(2, 5); });
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("File saved at ") + saved), sequenceLimitMs);
        QCOMPARE(valuesOfLines(dataLinesOf(readFile(saved))), sentTexts(other));

        status->clear();
        postToWorker([this] { meter->onReadyCombine({ 0, 1 }); });
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Combine Complete file = ") + combined), sequenceLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("Combine Complete")), sequenceLimitMs);
        QCOMPARE(valuesOfLines(dataLinesOf(readFile(combined))), sentTexts(own) + sentTexts(other));

        postToWorker([this] { meter->onStreaming(true); });
        QTRY_VERIFY_WITH_TIMEOUT(em->commands(EmulatedMeter::NEXT_SAMPLE).size() >= 2, sequenceLimitMs);
        int adcIndex = -1;
        float limit = 0.0f;
        QList<quint32> decimals;
        inWorker([&] {
            adcIndex = meter->settings->adcIndex;
            limit = meter->dataBuffer->maxRanges[0];
            decimals = meter->dataBuffer->decPos.mid(1, 3);
            meter->onReadyStop();
        });
        QCOMPARE(adcIndex, meterRange);
        QCOMPARE(limit, rangeLimits[meterRange]);
        const quint32 places = quint32(rangeDecimals[meterRange]);
        QCOMPARE(decimals, QList<quint32>({ places, places, places }));
        QVERIFY(em->commands(EmulatedMeter::SET).isEmpty());
    }

    // A kept copy written clipped to the meter's range by an earlier version
    // differs from the set's first records: the set is fetched again, whole.
    void aClippedCopyIsFetchedAgain()
    {
        startInRange(0);
        const MeterStorage::DataSet set = storage->addDataSet(2, 12, 0, -1, 2, recordDecimals(2));
        readDirectory();
        awaitSequenceEnd();
        QList<QList<float>> clipped = sentValues(set);
        const double limit = double(rangeLimits[0]);
        for (QList<float>& record : clipped) {
            for (float& value : record) {
                if (std::fabs(double(value)) > limit)
                    value = float(value > 0.0f ? limit + 1.0 : -limit - 1.0);
            }
        }
        QVERIFY(clipped != sentValues(set));
        writeKeptCopy(2, 0, clipped);
        em->clearRecord();
        status->clear();
        probeMemorySets({ 0 });
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Download Finished")), sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 10, 12 }));
        QVERIFY(traces->containsText(QStringLiteral("STATUS/DOWNLOAD: Match not found")));
        QCOMPARE(keptRecords(2), sentValues(set));
    }

    // A view whose download is given up leaves nothing behind: the next
    // sequence fetches every file, ends and sets the clock.
    void aViewGivenUpTakesNothingOver()
    {
        startMeter(true);
        storage->addFile("A.CSV", csvBytes(300));
        readDirectory();
        awaitSequenceEnd();
        QVERIFY(QFile::remove(bufferFolder() + QStringLiteral("/A.CSV")));
        em->clearRecord();
        traces->clear();
        // One retry, then the give-up.
        inWorker([this] {
            meter->timer->retries = 1;
            meter->timer->countdown = 1;
        });
        storage->ignoreNext(EmulatedMeter::GET_FILE, 1000);
        view(0);
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("ERROR/TIMEOUT: Out of retries")), 3 * sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 2);

        inWorker([this] { meter->timer->retries = 5; });
        storage->ignoreNext(EmulatedMeter::GET_FILE, 0);
        const QList<QByteArray> names = { "B.CSV", "C.CSV", "D.CSV" };
        for (int i = 0; i < names.size(); ++i)
            storage->addFile(names.at(i), csvBytes(200 + 100 * i, i));
        em->clearRecord();
        status->clear();
        traces->clear();
        readDirectory();
        awaitSequenceEnd();
        QStringList requested;
        for (const EmulatedMeter::Command& c : em->commands(EmulatedMeter::GET_FILE))
            requested.append(QString::fromLatin1(c.name));
        QCOMPARE(requested, QStringList({ "A.CSV", "B.CSV", "C.CSV", "D.CSV" }));
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(readFile(bufferFolder() + QLatin1Char('/') + QString::fromLatin1(names.at(i))),
                     csvBytes(200 + 100 * i, i));
        QVERIFY(!statusSeen(QStringLiteral("Data Set Loaded")));
    }

    // A view's download may fail as often as any sequence's: ten retries.
    void aViewDownloadHasTheWholeRetryBudget()
    {
        startMeter(false);
        storage->addDataSet(5, 3);
        readDirectory();
        awaitSequenceEnd();
        // A folder where the kept copy would go: no download of the set can be kept.
        QVERIFY(QDir().mkpath(keptCopy(5)));
        em->clearRecord();
        view(0);
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Download Failed on Data Set#5")), 3 * sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QCOMPARE(em->commands(EmulatedMeter::GET_DATASET).size(), 11);
        bool waiting = true;
        inWorker([&] { waiting = meter->viewAfterDownload; });
        QVERIFY(!waiting);
    }

    // A download cut off in the set's last tenth (the meter sends no more,
    // and the user stops the download that waits for it) leaves no copy under
    // the set's name: the next view fetches the set in full and shows all of
    // it, and nothing of the cut download is left in the buffer folder.
    void aDownloadCutShortIsFetchedAgain_data()
    {
        QTest::addColumn<bool>("sdCard");
        QTest::newRow("memory set") << false;
        QTest::newRow("SD-card file") << true;
    }
    void aDownloadCutShortIsFetchedAgain()
    {
        QFETCH(bool, sdCard);
        startMeter(sdCard);
        SignalRecorder progress(meter->serialInterface, &SerialInterface::recordsDownloaded);
        const auto progressed = [&progress] {
            qint64 sum = 0;
            for (const QVariantList& args : progress.emissions())
                sum += args.first().toLongLong();
            return sum;
        };
        QString copy;
        QByteArray content;
        int lines = 0;
        // More than one block of records (4096) reaches the copy before the
        // cut, so that it holds more than nine tenths of the set.
        constexpr int records = 4500;
        constexpr int sent = 4200;
        if (sdCard) {
            content = "#Time,Bx (gauss),By (gauss),Bz (gauss)\r\n";
            for (int line = 0; content.size() < 12000; ++line)
                content += "00:" + QByteArray::number(line / 60 % 60).rightJustified(2, '0') + ':'
                    + QByteArray::number(line % 60).rightJustified(2, '0') + ".500," + QByteArray::number(line)
                    + ".25,-1.50," + QByteArray::number(100 + line % 50) + ".00\r\n";
            storage->addFile("BIG001.CSV", content);
            const int cut = content.size() * 95 / 100;
            // Cut however often it is asked for: a retry on a slow machine
            // must not complete it before the Stop.
            storage->replaceReplies(EmulatedMeter::GET_FILE, content.left(cut));
            readDirectory();   // the sequence fetches the file at once
            // The directory's progress, then the file's blocks of 512 bytes.
            QTRY_VERIFY_WITH_TIMEOUT(progressed() >= cut / 512 * 512, sequenceLimitMs);
            copy = bufferFolder() + QStringLiteral("/BIG001.CSV");
            lines = dataLinesOf(content).size();
        } else {
            const MeterStorage::DataSet set = storage->addDataSet(2, records);
            readDirectory();
            awaitSequenceEnd();
            QByteArray cut;
            for (int r = 0; r < sent; ++r)
                cut += storage->recordBytes(set, r);
            storage->replaceNextReply(EmulatedMeter::GET_DATASET, cut);
            progress.clear();
            view(0);
            QTRY_COMPARE_WITH_TIMEOUT(progress.count(), sent, sequenceLimitMs);
            copy = keptCopy(2);
            lines = records;
        }
        inWorker([this] { meter->onReadyStop(); });
        QVERIFY(!QFileInfo::exists(copy));
        storage->endReplacement(EmulatedMeter::GET_FILE);

        em->clearRecord();
        view(0);
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Data Set Loaded")), sequenceLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(tableLines(gui->dataTable).size(), lines, sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        if (sdCard) {
            QCOMPARE(em->commands(EmulatedMeter::GET_FILE).size(), 1);
            QCOMPARE(readFile(copy), content);
        } else {
            QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ records }));
            QCOMPARE(keptRecords(2).size(), records);
            QCOMPARE(keptRecords(2).last(), predicted(2, records - 1));
        }
        QCOMPARE(QDir(bufferFolder()).entryList(QDir::Files), QStringList({ QFileInfo(copy).fileName() }));
    }

    // No download can fetch an empty set: the view fails at once, and the
    // next download is not taken for it.
    void anEmptySetIsNotWaitedFor()
    {
        startMeter(false);
        storage->addDataSet(4, 0);
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 1);
        em->clearRecord();
        view(0);
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Error loading buffer - ") + bufferFolder()
                                            + QLatin1Char('/') + meterName + QStringLiteral("_4")),
                                 sequenceLimitMs);
        bool waiting = true;
        inWorker([&] { waiting = meter->viewAfterDownload; });
        QVERIFY(!waiting);
        QVERIFY(!statusSeen(QStringLiteral("Buffering File")));
        QVERIFY(em->commands(EmulatedMeter::GET_DATASET).isEmpty());
    }

    // Three memory sets, the first without a kept copy: it is fetched, the
    // header line comes first, then the three sets' records in order. A set
    // that cannot be had fails the combine, naming it.
    void combinesThreeMemorySets()
    {
        startMeter(false);
        storage->addDataSet(11, 3);
        storage->addDataSet(12, 2, 0, -1, 1);
        storage->addDataSet(13, 3, 0, -1, 1);
        readDirectory();
        awaitSequenceEnd();
        QCOMPARE(rows(), 3);
        writeKeptCopy(12, 1, { { 1.5f, 2.5f, 3.5f }, { 4.5f, 5.5f, 6.5f } });
        writeKeptCopy(13, 1, { { 10.0f, 20.0f, 30.0f }, { 11.0f, 21.0f, 31.0f }, { 12.0f, 22.0f, 32.0f } });
        QString path;
        inWorker([&] { path = meter->makeFileName(1, 11); });
        QVERIFY(path.endsWith(QStringLiteral("_combine_11.csv")));
        status->clear();
        postToWorker([this] { meter->onReadyCombine({ 0, 1, 2 }); });
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Combine Complete file = ") + path), sequenceLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(traces->contains(QStringLiteral("Combine Complete")), sequenceLimitMs);
        const QByteArray bytes = readFile(path);
        QVERIFY(bytes.startsWith("#Time,Bx (gauss),By (gauss),Bz (gauss)"));
        QList<QStringList> values;
        for (const QString& line : dataLinesOf(bytes))
            values.append(valuesOf(line));
        // Set 11 was recorded in the meter's range: two decimals.
        QList<QStringList> fetched;
        const MeterStorage::DataSet first = storage->dataSets().first();
        for (int r = 0; r < first.records; ++r) {
            QStringList line;
            for (int c = 0; c < model.channels(); ++c)
                line.append(QString::number(storage->value(first, r, c), 'f', rangeDecimals[1]));
            fetched.append(line);
        }
        QCOMPARE(values,
                 fetched
                     + QList<QStringList>({ { "1.50", "2.50", "3.50" },
                                            { "4.50", "5.50", "6.50" },
                                            { "10.00", "20.00", "30.00" },
                                            { "11.00", "21.00", "31.00" },
                                            { "12.00", "22.00", "32.00" } }));
        QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 3 }));

        // One that cannot be had: no file, and a failure that names it.
        QVERIFY(QFile::remove(keptCopy(11)));
        QVERIFY(QDir().mkpath(keptCopy(11)));
        QString next;
        inWorker([&] { next = meter->makeFileName(1, 11); });
        status->clear();
        postToWorker([this] { meter->onReadyCombine({ 0 }); });
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Combine Failed, Data Set#11 not downloaded")),
                                 3 * sequenceLimitMs);
        QVERIFY(!QFile::exists(next));
        QVERIFY(!statusSeen(QStringLiteral("Combine Complete file = ") + next));
    }

    // Three sets recorded in three ranges, one of them viewed, all three
    // combined: the two without a kept copy are fetched first, and the file
    // holds every record of the three in order, each in its own range. A set
    // that cannot be had, or whose download is stopped, is named and no file
    // is written.
    void combineFetchesTheSetsNotKept_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("named");   // empty: the combine completes
        QTest::newRow("all fetched") << "" << "";
        QTest::newRow("one cannot be kept") << "unkeepable" << "Combine Failed, Data Set#3 not downloaded";
        QTest::newRow("stopped while fetching") << "stopped" << "Combine Failed, Data Set#1, #3 not downloaded";
    }
    void combineFetchesTheSetsNotKept()
    {
        QFETCH(QString, fault);
        QFETCH(QString, named);
        QList<MeterStorage::DataSet> sets;
        threeSetsTheSecondViewed(&sets);
        if (QTest::currentTestFailed())
            return;
        StatusLog statuses(meter);
        if (fault == QLatin1String("unkeepable"))
            QVERIFY(QDir().mkpath(keptCopy(3)));
        if (fault == QLatin1String("stopped"))
            storage->ignoreNext(EmulatedMeter::GET_DATASET, 1000);
        QString path;
        inWorker([&] { path = meter->makeFileName(1, 1); });
        em->clearRecord();
        statuses.texts.clear();

        postToWorker([this] { meter->onReadyCombine({ 0, 1, 2 }); });
        if (fault == QLatin1String("stopped")) {
            // The panel answers the worker in this thread meanwhile.
            QTRY_VERIFY_WITH_TIMEOUT(!em->commands(EmulatedMeter::GET_DATASET).isEmpty(), sequenceLimitMs);
            postToWorker([this] { meter->onReadyStop(); });
        }
        const QString done = named.isEmpty() ? QStringLiteral("Combine Complete file = ") + path : named;
        QTRY_VERIFY_WITH_TIMEOUT(statuses.texts.contains(done), 3 * sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QTRY_COMPARE(statuses.texts.last(), done);
        if (!named.isEmpty()) {
            QVERIFY(!QFile::exists(path));
            QVERIFY(statuses.texts.filter(QStringLiteral("Combine Complete")).isEmpty());
            return;
        }
        QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 4, 6 }));
        const QByteArray bytes = readFile(path);
        QVERIFY(bytes.startsWith("#Time,Bx (gauss),By (gauss),Bz (gauss)"));
        QCOMPARE(valuesOfLines(dataLinesOf(bytes)),
                 sentTexts(sets.at(0)) + sentTexts(sets.at(1)) + sentTexts(sets.at(2)));
    }

    // Save of sets without a kept copy stops the stream, as a view does,
    // fetches each and saves it whole; a kept set saved meanwhile waits its
    // turn and is saved without a download.
    void saveFetchesASetNotKept()
    {
        QList<MeterStorage::DataSet> sets;
        threeSetsTheSecondViewed(&sets);
        if (QTest::currentTestFailed())
            return;
        StatusLog statuses(meter);
        QStringList saved;
        inWorker([&] {
            for (int set : { 1, 2, 3 })
                saved.append(meter->makeFileName(0, set));
        });
        postToWorker([this] { meter->onStreaming(true); });
        QTRY_VERIFY_WITH_TIMEOUT(em->commands(EmulatedMeter::NEXT_SAMPLE).size() >= 2, sequenceLimitMs);
        em->clearRecord();
        statuses.texts.clear();

        // As the panel's Save sends them, one after the other.
        postToWorker([this] { meter->save_buffered_data_set(1, 4); });
        postToWorker([this] { meter->save_buffered_data_set(2, 5); });
        postToWorker([this] { meter->save_buffered_data_set(3, 6); });
        for (const QString& file : saved)
            QTRY_VERIFY_WITH_TIMEOUT(statuses.texts.contains(QStringLiteral("File saved at ") + file),
                                     sequenceLimitMs);
        QVERIFY(em->waitForQuiet(300, sequenceLimitMs));
        QVERIFY(!em->commands(EmulatedMeter::STOP).isEmpty());
        MeterOperation op = OP_STREAM;
        inWorker([&] { op = meter->currentOperation(); });
        QCOMPARE(op, OP_NONE);
        QCOMPARE(requestSizes(em->commands(EmulatedMeter::GET_DATASET)), QList<qint64>({ 4, 6 }));
        for (int i = 0; i < sets.size(); ++i)
            QCOMPARE(valuesOfLines(dataLinesOf(readFile(saved.at(i)))), sentTexts(sets.at(i)));
    }
};

TARNWICK_TEST_MAIN(MeterViewTest)
#include "tst_meterview.moc"
