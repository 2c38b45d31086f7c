/*
 * Tests a MeterDataBuffer's loaders. loadDelimitedDataSet reads delimited text sets.
 * loadDataSetBuffer reads sets kept in the buffer folder, both binary ".buf" sets and text copies.
 * Stores and files come from LoadFixture, StoreFixture and TextFixture, and init runs freshStart
 * before every test. Each test writes or records a file, loads it, and checks the records through
 * readBack, the lines handed to the table through print_table_line, the progress signal, the
 * traces, and the column formats in intPos and decPos. Every load, whether it succeeds or fails,
 * must leave StoreFlags::loading cleared.
 */
#include "data/FileControl.h"
#include "data/TextDataFormat.h"
#include "protocol/Settings.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "support/ZoneSwitch.h"

#include "LoadFixture.h"
#include "TextFixture.h"

#include <QLocale>
#include <QSignalSpy>

using namespace LoadFixture;
using namespace StoreFixture;
using namespace TextFixture;

namespace {
// Two records whose times lie further apart than a qint64 holds.
QByteArray farApartSet()
{
    // Builds a 20-byte header and then two records, each an 8-byte time and two floats, 16 bytes
    // each. Twice far is past the qint64 maximum of about 9.22e18, so the gap between −far and far
    // does not fit in one.
    const qint64 far = 8070450532247928832LL;
    return bigEndian32(256) + bigEndian64(0) + bigEndian32(2) + bigEndian32(1) + bigEndian64(-far) + floatBytes(1.0f)
        + floatBytes(1.25f) + bigEndian64(far) + floatBytes(2.0f) + floatBytes(2.25f);
}

// readAllData fills the six per-channel vectors and the times; records holds the count it returns.
struct Loaded
{
    QVector<float> values[6];
    QVector<QDateTime> times;
    int records = 0;
};

// Reads every record back in one call; only channels the store has are filled.
Loaded readBack(MeterDataBuffer& store)
{
    Loaded loaded;
    loaded.records = store.readAllData(loaded.values, &loaded.times);
    return loaded;
}

// Sample i of the round trip: irregular milliseconds, exact values in the
// column formats, and one value over range.
qint64 roundTripMs(int i)
{
    // Gives steps of 37 or 38 ms, except where i reaches a multiple of 7. For example, i = 6 gives
    // 228 and i = 7 gives 259, a step of 31.
    return qint64(i) * 37 + i % 7;
}
// Channel 0 runs from −50 to 49.75 in quarter steps and repeats every 400 samples. Channel 1 runs
// from −100 to 399.5 in half steps.
float roundTripValue(int i, int channel)
{
    if (channel == 0)
        return float((i % 400) * 0.25 - 50.0);
    return i == 500 ? 1001.0f : float(i * 0.5 - 100.0);   // 5000 is clamped to limit + 1
}
} // namespace

class LoadersTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietLineTraces(); }
    // init runs before each test function, so every test starts from freshStart's state;
    // initTestCase runs once.
    void init() { freshStart(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("absolute");
        QTest::newRow("CSV, relative time") << QStringLiteral("round.csv") << false;
        QTest::newRow("TSV, absolute time") << QStringLiteral("round.tsv") << true;
    }
    // The recorder is destroyed at the end of its block, after stopRecording. The load then starts
    // with absoluteTime set the other way, so the check after it shows the loader set it from the
    // file's time column.
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(bool, absolute);
        const int samples = 1000;
        const QString path = inDocuments(name);
        {
            auto recorder = makeTextStore(256);
            recorder->absoluteTime = absolute;
            QVERIFY(recorder->initRecordFile(path, 1000, decimals, upper, lower, labels));
            for (int i = 0; i < samples; ++i) {
                // At i = 500 the recorder gets 5000, an over-range value; it must read back as
                // roundTripValue's 1001.
                const double second = i == 500 ? 5000.0 : double(roundTripValue(i, 1));
                recorder->appendDataPoints(at(roundTripMs(i)), { double(roundTripValue(i, 0)), second });
            }
            QVERIFY(recorder->stopRecording());
        }
        QCOMPARE(dataLines(path).size(), samples);

        freshStart();
        auto store = makeTextStore(256);
        Settings settings;
        settings.absoluteTime = !absolute;
        QSignalSpy lines(store.get(), &MeterDataBuffer::print_table_line);
        {
            // The load may take 3 × 1000 × 5 = 15000 ms on top of loadLimitMs.
            Watchdog limit("round-trip load", 3 * samples * 5 + loadLimitMs);
            QVERIFY(store->loadDelimitedDataSet(path, nullptr, &settings));
        }
        QCOMPARE(handedLines(lines).size(), samples);
        QCOMPARE(settings.absoluteTime, absolute);

        const Loaded loaded = readBack(*store);
        QCOMPARE(loaded.records, samples);
        for (int i = 0; i < samples; ++i) {
            const qint64 ms = loaded.times.at(i).toMSecsSinceEpoch();
            // Absolute times must come back exact; relative ones are compared as offsets from the
            // first record.
            if (absolute)
                QCOMPARE(ms, start + roundTripMs(i));
            else
                QCOMPARE(ms - loaded.times.at(0).toMSecsSinceEpoch(), roundTripMs(i));
            QCOMPARE(loaded.values[0].at(i), roundTripValue(i, 0));
            QCOMPARE(loaded.values[1].at(i), roundTripValue(i, 1));
        }
        // Decimals as recorded; integer digits and the time column as the last line says.
        QCOMPARE(store->decPos, QList<quint32>({ absolute ? 0u : 3u, 2u, 1u }));
        QCOMPARE(store->intPos, QList<quint32>({ absolute ? 25u : 8u, 2u, 3u }));   // "-0.25", "399.5"
    }

    void germanDefaultLocaleRoundTrip()
    {
        // The same samples recorded and loaded under the C and a German default locale.
        QByteArray files[2];
        QVector<float> values[2];
        // The same samples are recorded and loaded once under the C locale and once under a German
        // default locale. Both files and both value lists must match, so neither writing nor
        // parsing follows the default locale.
        for (int german = 0; german < 2; ++german) {
            freshStart();
            if (german)
                QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            const QString path = inDocuments(QStringLiteral("locale%1.csv").arg(german));
            auto recorder = makeTextStore();
            recorder->absoluteTime = true;
            QVERIFY(recorder->initRecordFile(path, 1000, decimals, upper, lower, labels));
            appendSamples(*recorder, 0, 3);
            QVERIFY(recorder->stopRecording());
            files[german] = readFile(path);

            auto store = makeTextStore();
            const bool loaded = store->loadDelimitedDataSet(path, nullptr, nullptr);
            values[german] = readBack(*store).values[0];
            // The locale is reset before the QVERIFY, because a failing check returns at once and
            // would leave the German default to later tests.
            QLocale::setDefault(QLocale::c());
            QVERIFY(loaded);
        }
        QCOMPARE(files[1], files[0]);
        QVERIFY(files[0].contains(" Nov 2023 ") && files[0].contains("-9.75"));
        QCOMPARE(values[1], values[0]);
        QCOMPARE(values[0], QVector<float>({ -10.0f, -9.75f, -9.5f }));
    }

    // Over-range texts read as the limit moved out by 1. "1---.--" on channel 0 gives 100 + 1 =
    // 101, "-1----.-" on channel 1 gives −2.5 − 1 = −3.5, and "1-.-" gives 3.5. The value 12.50,
    // beyond 2.5, is clamped to the same 3.5.
    void partExamples()
    {
        auto store = makeTextStore();
        store->setOverRanges({ 100.0f, 2.5f }, { -100.0f, -2.5f });
        const QString path = writeFile(inDocuments(QStringLiteral("examples.csv")),
                                       "#Time,Field,Temp\n"
                                       "00:00:01.000,1---.--,-1----.-\n"
                                       "00:00:02.000,  7.25,1-.-\n"
                                       "00:00:03.000,-3,12.50\n");
        Settings settings;
        QSignalSpy lines(store.get(), &MeterDataBuffer::print_table_line);
        QSignalSpy progress(store.get(), &MeterDataBuffer::recordsDownloaded);
        QVERIFY(store->loadDelimitedDataSet(path, nullptr, &settings));
        QVERIFY(!settings.absoluteTime);   // "00:00:01.000" has 12 characters
        QCOMPARE(progress.size(), 0);      // step 0: a load from disk reports no progress

        const Loaded loaded = readBack(*store);
        QCOMPARE(loaded.records, 3);
        QCOMPARE(loaded.values[0], QVector<float>({ 101.0f, 7.25f, -3.0f }));
        QCOMPARE(loaded.values[1], QVector<float>({ -3.5f, 3.5f, 3.5f }));   // 12.50 is clamped
        // A time of day is an elapsed time, read at the zone's offset at the epoch.
        QCOMPARE(loaded.times.at(0), elapsedTimeOfDay(QTime(0, 0, 1)));
        QCOMPARE(store->intPos, QList<quint32>({ 8, 0, 2 }));   // "-3": 0 integer digits, 1 decimal
        QCOMPARE(store->decPos, QList<quint32>({ 3, 1, 2 }));   // "12.50": 2 and 2
        // The table gets the time as a time of day and every text as it stands.
        // Without a table every column gets the time column's width.
        QCOMPARE(handedLines(lines).size(), 3);
        // Each field is 14 characters wide: "0:00:02.000," has 12 characters and two spaces before
        // it.
        QCOMPARE(handedLines(lines).at(1), QStringLiteral("  0:00:02.000,         7.25,          1-.-"));
    }

    // A date in the first data line makes the whole set absolute. The time column then has 25
    // integer and 0 decimal positions, and the time is read as local time.
    void firstDataLineDecidesTheTimeColumn()
    {
        auto store = makeTextStore();
        Settings settings;
        const QString path = writeFile(inDocuments(QStringLiteral("abs.csv")),
                                       "#Time,Field,Temp\n1 Jan 2016 10:00:00.000,1.5,2.5\n");
        QVERIFY(store->loadDelimitedDataSet(path, nullptr, &settings));
        QVERIFY(settings.absoluteTime);
        QCOMPARE(store->intPos.at(0), 25u);
        QCOMPARE(store->decPos.at(0), 0u);
        QCOMPARE(readBack(*store).times.at(0), QDateTime(QDate(2016, 1, 1), QTime(10, 0), Qt::LocalTime));
    }

    // The first line is skipped as a header even when it holds data, so only the second record
    // loads.
    void firstLineIsAlwaysTheHeader()
    {
        auto store = makeTextStore();
        const QString path = writeFile(inDocuments(QStringLiteral("nohead.csv")),
                                       "00:00:01.000,1.5,2.5\n00:00:02.000,3.5,4.5\n");
        QVERIFY(store->loadDelimitedDataSet(path, nullptr, nullptr));
        QCOMPARE(readBack(*store).values[0], QVector<float>({ 3.5f }));
    }

    void malformedFiles_data()
    {
        // Each row names the trace its failure must leave and the number of records loaded before
        // the failure; those records stay in the store and in the table.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");   // null: no file
        QTest::addColumn<QString>("traceText");
        QTest::addColumn<int>("records");        // loaded before the failure, and kept
        const QByteArray good = "00:00:01.000,1.5,2.5\n";
        QTest::newRow("no delimiter") << "t.csv" << QByteArray("#h\nnodelimiter\n")
                                      << "ERROR/LOAD: Delimiter not found on line: ," << 0;
        QTest::newRow("too few columns") << "t.csv" << QByteArray("#h\n00:00:01.000,1.5\n")
                                         << "ERROR/LOAD: Wrong number of columns = 2, expected = 3" << 0;
        QTest::newRow("too many columns") << "t.csv" << QByteArray("#h\n00:00:01.000,1.5,2.5,3.5\n")
                                          << "ERROR/LOAD: Wrong number of columns = 4, expected = 3" << 0;
        QTest::newRow("bad time") << "t.csv" << QByteArray("#h\n99:99,1.5,2.5\n")
                                  << "ERROR/LOAD DELIMITED: Can't parse time data point = 99:99" << 0;
        QTest::newRow("bad value") << "t.csv" << QByteArray("#h\n00:00:01.000,abc,2.5\n")
                                   << "ERROR/LOAD DATA FILE: Couldn't parse data point = abc" << 0;
        // A decimal comma fails, since values are parsed the same way whatever the locale.
        QTest::newRow("a German number") << "t.tsv" << QByteArray("#h\n00:00:01.000\t12,5\t2.5\n")
                                         << "ERROR/LOAD DATA FILE: Couldn't parse data point = 12,5" << 0;
        // Loading stops at the first bad line. The good line before it is kept, and the one after
        // it is never read.
        QTest::newRow("fails part-way") << "t.csv" << QByteArray("#h\n" + good + "00:00:02.000,x,2.5\n" + good)
                                        << "ERROR/LOAD DATA FILE: Couldn't parse data point = x" << 1;
        QTest::newRow("a bad 4th data line") << "t.csv" << QByteArray("#h\n" + good + good + good + "00:00:04.000,2.5\n" + good)
                                             << "ERROR/LOAD: Wrong number of columns = 2, expected = 3" << 3;
        // The empty file and the header-only variants all count as empty, so header lines, blank
        // lines and an unended "#" line are all passed over before any data.
        QTest::newRow("empty file") << "t.csv" << QByteArray("") << "ERROR/LOAD_DATAFILE: File is empty" << 0;
        QTest::newRow("header only") << "t.csv" << QByteArray("#Time,Field,Temp\n")
                                     << "ERROR/LOAD_DATAFILE: File is empty" << 0;
        QTest::newRow("header lines only") << "t.csv" << QByteArray("#h\n#a\n\n#b")
                                           << "ERROR/LOAD_DATAFILE: File is empty" << 0;
        // loadDelimitedDataSet goes by the path's type, so ".buf", unknown and upper-case
        // extensions are all refused.
        QTest::newRow("a .buf file") << "t.buf" << bufferSet(2, 3) << "ERROR/LOAD: Not a delimited text file = " << 0;
        QTest::newRow("unknown extension") << "t.dat" << QByteArray("#h\n" + good)
                                           << "ERROR/LOAD: Not a delimited text file = " << 0;
        QTest::newRow("upper-case .CSV") << "LOG1.CSV" << QByteArray("#h\n" + good)
                                         << "ERROR/LOAD: Not a delimited text file = " << 0;
        QTest::newRow("missing file") << "missing.csv" << QByteArray()
                                      << "ERROR/BUFFER: Unable to open buffer file while buffering" << 0;
    }
    void malformedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, traceText);
        QFETCH(int, records);
        const QString path = inDocuments(name);
        if (!bytes.isNull())
            writeFile(path, bytes);
        auto store = makeTextStore();
        TraceRecorder trace;
        QSignalSpy lines(store.get(), &MeterDataBuffer::print_table_line);
        bool loaded = true;
        {
            Watchdog limit("a malformed load", loadLimitMs);
            loaded = store->loadDelimitedDataSet(path, nullptr, nullptr);
        }
        QVERIFY(!loaded);
        QVERIFY2(trace.containsText(traceText), qPrintable(trace.lines().join(QLatin1Char('\n'))));
        QCOMPARE(store->getNumRecords(), qint64(records));
        QCOMPARE(handedLines(lines).size(), records);   // the table shows what was loaded
        // Even a failed load must clear the loading flag.
        QVERIFY(!StoreFlags::loading);
    }

    // A last line without a line end that cannot be read was cut off (a copy
    // cut short, a power cut while recording): it is left out, as an
    // incomplete last record of a ".buf" set is, and the whole lines load.
    // A last line that reads, or one with its line end, is taken as it is.
    void aCutLastLineIsLeftOut_data()
    {
        // Only a last line with no CR or LF that fails to read is dropped, with a status trace.
        // "2." still parses as a number. A bad last line ending in CR counts as ended, so its
        // error fails the load.
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("traceText");
        const QString ignored = QStringLiteral("STATUS/LOAD: Incomplete last line ignored = ");
        QTest::newRow("cut inside the time") << QByteArray("00:00:0") << true << 3 << ignored + "\"00:00:0\"";
        QTest::newRow("cut after a delimiter") << QByteArray("00:00:04.000,1.5,") << true << 3
                                               << ignored + "\"00:00:04.000,1.5,\"";
        QTest::newRow("cut to too few columns") << QByteArray("00:00:04.000,1.5") << true << 3
                                                << ignored + "\"00:00:04.000,1.5\"";
        QTest::newRow("cut inside a number: it reads") << QByteArray("00:00:04.000,1.5,2.") << true << 4
                                                       << "STATUS/DATA_BUFFER/LOAD SET: Data Set loaded successfully";
        QTest::newRow("whole, without a line end") << QByteArray("00:00:04.000,1.5,2.5") << true << 4
                                                   << "STATUS/DATA_BUFFER/LOAD SET: Data Set loaded successfully";
        QTest::newRow("bad, with its line end") << QByteArray("00:00:04.000,1.5\r\n") << false << 3
                                                << "ERROR/LOAD: Wrong number of columns = 2, expected = 3";
        QTest::newRow("bad, ends in CR") << QByteArray("00:00:04.000,1.5\r") << false << 3
                                         << "ERROR/LOAD: Wrong number of columns = 2, expected = 3";
    }
    void aCutLastLineIsLeftOut()
    {
        QFETCH(QByteArray, last);
        QFETCH(bool, loads);
        QFETCH(int, records);
        QFETCH(QString, traceText);
        const QByteArray whole = "00:00:01.000,1.5,2.5\r\n00:00:02.000,1.5,2.5\r\n00:00:03.000,1.5,2.5\r\n";
        const QString path = writeFile(inDocuments(QStringLiteral("cut.csv")), "#Time,Field,Temp\r\n" + whole + last);
        auto store = makeTextStore();
        TraceRecorder trace;
        QSignalSpy lines(store.get(), &MeterDataBuffer::print_table_line);
        QCOMPARE(store->loadDelimitedDataSet(path, nullptr, nullptr), loads);
        QVERIFY2(trace.containsText(traceText), qPrintable(trace.lines().join(QLatin1Char('\n'))));
        QCOMPARE(store->getNumRecords(), qint64(records));
        QCOMPARE(handedLines(lines).size(), records);
        QVERIFY(!StoreFlags::loading);
    }

    // A kept ".buf" copy whose header gives another channel count than the
    // store's is refused before any of its lines reaches the table.
    void bufferSetOfAnotherLayoutIsRefused_data()
    {
        QTest::addColumn<int>("fileChannels");
        QTest::addColumn<int>("storeChannels");
        QTest::newRow("2 channels on a 4-channel store") << 2 << 4;
        QTest::newRow("6 channels on a 4-channel store") << 6 << 4;
        QTest::newRow("6 channels on a 1-channel store") << 6 << 1;
    }
    // The store gets formats for seven columns and limits for six channels, so only the channel
    // count can refuse the file.
    void bufferSetOfAnotherLayoutIsRefused()
    {
        QFETCH(int, fileChannels);
        QFETCH(int, storeChannels);
        auto store = makeStore(256, storeChannels);
        // A format for every channel either could have.
        store->setDecPos({ 3, 2, 2, 2, 2, 2, 2 }, { 8, 3, 3, 3, 3, 3, 3 });
        store->setOverRanges({ 100, 100, 100, 100, 100, 100 }, { -100, -100, -100, -100, -100, -100 });
        // With one record, a 20-byte header and one 16-byte record make 36 bytes for two channels.
        const QByteArray bytes = bufferSet(fileChannels, 1);
        if (fileChannels == 2)
            QCOMPARE(bytes.size(), 36);
        writeFile(inBuffer(QStringLiteral("set_1.buf")), bytes);
        TraceRecorder trace;
        QSignalSpy lines(store.get(), &MeterDataBuffer::print_table_line);
        BufferFileHeader header;
        // The refusal must come before any table line is handed over and before anything is put in
        // tableText.
        QVERIFY(!store->loadDataSetBuffer(QStringLiteral("set_1"), nullptr, &header, 1, true, true, nullptr));
        QVERIFY2(trace.containsText(QStringLiteral("ERROR/BUFF/LOAD: Buffer file channel count = %1, store channel count = %2")
                                        .arg(fileChannels)
                                        .arg(storeChannels)),
                 qPrintable(trace.lines().join(QLatin1Char('\n'))));
        QCOMPARE(handedLines(lines).size(), 0);
        QCOMPARE(store->getNumRecords(), qint64(0));
        QVERIFY(store->tableText.isEmpty());
        QVERIFY(!StoreFlags::loading);
    }

    // Absolute times that Qt's own local time puts an hour off (before 1970,
    // after 2037): a recording's lines carry the zone's clock and read back
    // as the same instants, and the table shows the texts the file holds.
    void absoluteTimesOfEveryYearLoadBack_data() { instantsQtPutsAnHourOff(); }
    // The instant and the times one second either side of it are recorded as UTC values under the
    // switched zone. The middle line must start with the expected text, and the load must give the
    // same milliseconds. The table's time field, trimmed, must equal the file's.
    void absoluteTimesOfEveryYearLoadBack()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QString, text);
        ZoneSwitch timeZone;
        timeZone.set(zone);
        const QString path = inDocuments(QStringLiteral("years.csv"));
        const qint64 at = instant.toMSecsSinceEpoch();
        const QList<qint64> times { at - 1000, at, at + 1000 };
        {
            auto recorder = makeTextStore();
            recorder->absoluteTime = true;
            QVERIFY(recorder->initRecordFile(path, 1000, decimals, upper, lower, labels));
            for (qint64 ms : times)
                recorder->appendDataPoints(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), { 1.5, 2.5 });
            QVERIFY(recorder->stopRecording());
        }
        const QStringList written = dataLines(path);
        QCOMPARE(written.size(), 3);
        QVERIFY2(written.at(1).startsWith(text + QLatin1Char(',')), qPrintable(written.at(1)));

        auto store = makeTextStore();
        Settings settings;
        QSignalSpy lines(store.get(), &MeterDataBuffer::print_table_line);
        QVERIFY(store->loadDelimitedDataSet(path, nullptr, &settings));
        QVERIFY(settings.absoluteTime);
        const Loaded loaded = readBack(*store);
        QCOMPARE(loaded.records, 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(loaded.times.at(i).toMSecsSinceEpoch(), times.at(i));
        const QStringList shown = handedLines(lines);
        QCOMPARE(shown.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(shown.at(i).section(QLatin1Char(','), 0, 0).trimmed(), written.at(i).section(QLatin1Char(','), 0, 0));
    }

    void bufferSets_data()
    {
        QTest::addColumn<QString>("setName");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("traceText");
        QTest::addColumn<int>("records");
        const QByteArray set = bufferSet(2, 3);
        // bufferSet(2, 3) is a 20-byte header and three 16-byte records, 68 bytes in all. Cutting
        // 5 leaves 63: two whole records in 52 bytes and 11 bytes ignored. Ten bytes fall short of
        // a header. The first 20 bytes alone trace a set of length 0 while the call returns false.
        QTest::newRow("whole set") << "set_1" << "set_1.buf" << set << true
                                   << "STATUS/DATA_BUFFER/LOAD SET: Data Set loaded successfully len = 3" << 3;
        QTest::newRow("truncated record") << "set_1" << "set_1.buf" << set.left(set.size() - 5) << true
                                          << "STATUS/BUFF/LOAD: Incomplete last record ignored, bytes = 11" << 2;
        QTest::newRow("truncated header") << "set_1" << "set_1.buf" << set.left(10) << false
                                          << "ERROR/BUFF/LOAD: No buffer file header" << 0;
        QTest::newRow("header only") << "set_1" << "set_1.buf" << set.left(20) << false
                                     << "STATUS/DATA_BUFFER/LOAD SET: Data Set loaded successfully len = 0" << 0;
        // Header channel counts of 7, 0 and 3 differ from the store's 2, so each is refused.
        QTest::newRow("7 channels") << "set_1" << "set_1.buf" << bufferSet(2, 3, 7) << false
                                    << "ERROR/BUFF/LOAD: Buffer file channel count = 7, store channel count = 2" << 0;
        QTest::newRow("0 channels") << "set_1" << "set_1.buf" << bufferSet(2, 3, 0) << false
                                    << "ERROR/BUFF/LOAD: Buffer file channel count = 0, store channel count = 2" << 0;
        QTest::newRow("beyond the format") << "set_1" << "set_1.buf" << bufferSet(3, 3) << false
                                           << "ERROR/BUFF/LOAD: Buffer file channel count = 3, store channel count = 2" << 0;
        QTest::newRow("times far apart") << "set_1" << "set_1.buf" << farApartSet() << true
                                         << "STATUS/DATA_BUFFER/LOAD SET: Data Set loaded successfully len = 2" << 2;
        // A missing set and a name with "../" both fail as an open failure.
        QTest::newRow("missing") << "set_9" << "set_1.buf" << set << false
                                 << "ERROR/BUFFER: Unable to open buffer file while buffering" << 0;
        QTest::newRow("unsafe name") << "../set_1" << "set_1.buf" << set << false
                                     << "ERROR/BUFFER: Unable to open buffer file while buffering" << 0;
        // Here an upper-case ".CSV" in the buffer folder is read as text, unlike in
        // loadDelimitedDataSet. A line with ";" fails after the first record.
        QTest::newRow("SD text set") << "LOG1.CSV" << "LOG1.CSV"
                                     << QByteArray("#Quenmark log\n#Time,Field,Temp\n\n00:00:01.000,1.5,2.5\n"
                                                   "00:00:02.000,3.5,4.5\n")
                                     << true << "STATUS/BUFFER/LOAD: reading ASCII buff file" << 2;
        QTest::newRow("SD text set, bad line") << "LOG1.CSV" << "LOG1.CSV"
                                               << QByteArray("#h\n00:00:01.000,1.5,2.5\n00:00:02.000;3.5;4.5\n")
                                               << false << "ERROR/LOAD: Delimiter not found on line: ," << 1;
    }
    void bufferSets()
    {
        QFETCH(QString, setName);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, result);
        QFETCH(QString, traceText);
        QFETCH(int, records);
        auto store = makeTextStore();
        const QString path = writeFile(inBuffer(fileName), bytes);
        TraceRecorder trace;
        BufferFileHeader header;
        bool loaded = !result;
        {
            Watchdog limit("a data-set load", loadLimitMs);
            loaded = store->loadDataSetBuffer(setName, nullptr, &header, 1, true, true, nullptr);
        }
        QCOMPARE(loaded, result);
        QVERIFY2(trace.containsText(traceText), qPrintable(trace.lines().join(QLatin1Char('\n'))));
        QCOMPARE(store->getNumRecords(), qint64(records));
        QVERIFY(!StoreFlags::loading);

        // The loaded records are the set's own: a flush afterwards adds none to its file.
        store->stopBufferingHDD(true);
        QCOMPARE(readFile(path), bytes);
    }

    void bufferSetLinesHeaderAndProgress()
    {
        auto store = makeTextStore();
        writeFile(inBuffer(QStringLiteral("set_1.buf")), bufferSet(2, 5));
        QSignalSpy lines(store.get(), &MeterDataBuffer::print_table_line);
        QSignalSpy progress(store.get(), &MeterDataBuffer::recordsDownloaded);
        QSignalSpy finished(store.get(), &MeterDataBuffer::data_save_finished);
        BufferFileHeader header;
        // With a step of 2, progress is reported at records 0, 2 and 4. The header is filled from
        // the file, and the five lines go to the table.
        QVERIFY(store->loadDataSetBuffer(QStringLiteral("set_1"), nullptr, &header, 2, true, true, nullptr));
        QCOMPARE(header.numChan, 2);
        QCOMPARE(header.recordsPerBlock, 256);
        QCOMPARE(header.adcIndex, 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(progress.size(), 3);   // records 0, 2 and 4
        QCOMPARE(progress.at(0).at(0).toUInt(), 2u);
        QCOMPARE(handedLines(lines).size(), 5);
        const QString time = TextDataFormat::tableTimeText(at(1000));
        // Each line is the time and first value with their commas, then the last value, each
        // right-aligned to 14 characters; the values carry two and one decimals here.
        QCOMPARE(handedLines(lines).at(1), (time + ',').rightJustified(14) + QStringLiteral("1.00,").rightJustified(14)
                                                   + QStringLiteral("1.3").rightJustified(14));
        // After the load, buff_file points at the set's own file.
        QCOMPARE(store->buff_file->getFilePath(), inBuffer(QStringLiteral("set_1.buf")));

        // A step of 0 reports every record.
        progress.clear();
        QVERIFY(store->loadDataSetBuffer(QStringLiteral("set_1"), nullptr, &header, 0, true, false, nullptr));
        QCOMPARE(progress.size(), 5);
        QVERIFY(!store->tableText.isEmpty());   // not printed: the lines stay in tableText
    }

    // makeStore gives the store no column formats, so the load is refused with this trace.
    void bufferSetNeedsAFormatForEveryChannel()
    {
        auto store = makeStore(256, 2);
        writeFile(inBuffer(QStringLiteral("set_1.buf")), bufferSet(2, 3));
        TraceRecorder trace;
        QVERIFY(!store->loadDataSetBuffer(QStringLiteral("set_1"), nullptr, nullptr, 1, true, true, nullptr));
        QVERIFY(trace.contains("ERROR/LOAD DATASET: No decPos or intPos"));
        QVERIFY(!StoreFlags::loading);
    }

    // The list holds the leading "#" lines of a text copy; when the file has only header lines,
    // the last is left out. A ".buf" set, an upper-case file the user chose, a "../" name or a
    // missing file give an empty list and an ERROR trace.
    void headerLines_data()
    {
        QTest::addColumn<QString>("name");      // as handed over; absolute when it starts with '/'
        QTest::addColumn<QString>("fileName");  // where the file is written
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("headers");
        const QByteArray text = "#Quenmark log\n#Time,Field\n00:00:01.000,1.5\n";
        const QStringList two { QStringLiteral("#Quenmark log"), QStringLiteral("#Time,Field") };
        QTest::newRow("buffer folder") << "sd.csv" << inBuffer("sd.csv") << text << two;
        QTest::newRow("upper case in the buffer folder") << "LOG1.CSV" << inBuffer("LOG1.CSV") << text << two;
        QTest::newRow("a file the user chose") << inDocuments("mine.tsv") << inDocuments("mine.tsv") << text << two;
        QTest::newRow("headers only: the last is not kept")
            << "sd.csv" << inBuffer("sd.csv") << QByteArray("#a\n#b\n") << QStringList { "#a" };
        QTest::newRow("a .buf set") << "set_1" << inBuffer("set_1.buf") << bufferSet(2, 3) << QStringList();
        QTest::newRow("upper case the user chose") << inDocuments("LOG1.CSV") << inDocuments("LOG1.CSV") << text
                                                  << QStringList();
        QTest::newRow("unsafe name") << "../sd.csv" << inBuffer("sd.csv") << text << QStringList();
        QTest::newRow("missing") << "none.csv" << inBuffer("sd.csv") << text << QStringList();
    }
    void headerLines()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, headers);
        writeFile(fileName, bytes);
        auto store = makeTextStore();
        TraceRecorder trace;
        QList<QString> read;
        {
            Watchdog limit("reading header lines", loadLimitMs);
            read = store->readBufferFileHeaders(name);
        }
        QCOMPARE(QStringList(read), headers);
        if (headers.isEmpty())
            QVERIFY(trace.containsText(QStringLiteral("ERROR/")));
    }

    // Stopping a load keeps the lines read up to then, in the store and in the
    // table; the next load starts afresh and reads the whole file.
    void stopEndsALoad()
    {
        // The stop uses a direct connection, so stopLoading runs inside the first table hand-over,
        // during the load. The load still returns true with fewer than 20000 records, and each
        // record matches its handed line.
        const int count = 20000;
        auto store = makeTextStore();
        const QString path = writeFile(inDocuments(QStringLiteral("long.csv")), numberedLines(count));
        QSignalSpy handOvers(store.get(), &MeterDataBuffer::print_table_line);
        // Stopped as the first lines go to the table.
        const QMetaObject::Connection stop = connect(
            store.get(), &MeterDataBuffer::print_table_line, store.get(), [&] { store->stopLoading(); },
            Qt::DirectConnection);
        TraceRecorder trace;
        QVERIFY(store->loadDelimitedDataSet(path, nullptr, nullptr));
        const qint64 records = store->getNumRecords();
        QVERIFY2(records > 0 && records < count, qPrintable(QString::number(records)));
        QVERIFY(trace.containsText(QStringLiteral("STATUS/LOAD: Load stopped")));
        const QStringList lines = handedLines(handOvers);
        QCOMPARE(qint64(lines.size()), records);
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines.at(i).trimmed().startsWith(numberedTime(i) + QLatin1Char(',')), qPrintable(lines.at(i)));
        // The last time is records − 1 seconds after midnight, so the kept records are the first
        // lines, in order.
        QCOMPARE(readBack(*store).times.last().time(), QTime(0, 0).addSecs(int(records - 1)));

        disconnect(stop);
        handOvers.clear();
        // Without the stop connection, the same store loads all 20000 lines.
        QVERIFY(store->loadDelimitedDataSet(path, nullptr, nullptr));
        QCOMPARE(store->getNumRecords(), qint64(count));
        QCOMPARE(handedLines(handOvers).size(), count);
    }
};

TARNWICK_TEST_MAIN(LoadersTest)
#include "tst_loaders.moc"
