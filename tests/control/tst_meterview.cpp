#include "support/DataSetRig.h"
#include "support/TestMain.h"

#include "data/DataTable.h"

#include <QPlainTextEdit>
#include <QtEndian>

#include <cstring>

namespace {
QStringList tableLines(DataTable* table)
{
    QPlainTextEdit* text = table ? table->findChild<QPlainTextEdit*>(QStringLiteral("dataTextBox")) : nullptr;
    if (!text || text->toPlainText().isEmpty())
        return {};
    return text->toPlainText().split(QLatin1Char('\n'));
}

// The value columns of a table or file line, trimmed.
QStringList valuesOf(const QString& line)
{
    QStringList fields = line.split(QRegularExpression(QStringLiteral("[,\t]")));
    fields.removeFirst();
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}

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
        QSignalSpy progress(meter->serialInterface, &SerialInterface::recordsDownloaded);
        const auto progressed = [&progress] {
            qint64 sum = 0;
            for (const QList<QVariant>& args : progress)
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
            storage->replaceNextReply(EmulatedMeter::GET_FILE, content.left(cut));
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

    // Three memory sets, the first without a kept copy: the header line
    // still comes first, then the other two sets' records in order.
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
        QCOMPARE(values,
                 QList<QStringList>({ { "1.50", "2.50", "3.50" },
                                      { "4.50", "5.50", "6.50" },
                                      { "10.00", "20.00", "30.00" },
                                      { "11.00", "21.00", "31.00" },
                                      { "12.00", "22.00", "32.00" } }));
        QVERIFY(em->commands(EmulatedMeter::GET_DATASET).isEmpty());

        // None of them kept: no file, and a failure.
        QString next;
        inWorker([&] { next = meter->makeFileName(1, 11); });
        status->clear();
        postToWorker([this] { meter->onReadyCombine({ 0 }); });
        QTRY_VERIFY_WITH_TIMEOUT(statusSeen(QStringLiteral("Error saving data to data file")), sequenceLimitMs);
        QVERIFY(!QFile::exists(next));
    }
};

TARNWICK_TEST_MAIN(MeterViewTest)
#include "tst_meterview.moc"
