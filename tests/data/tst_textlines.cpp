#include "data/FileControl.h"
#include "data/TextDataFormat.h"
#include "platform/LocalTimeZone.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "support/ZoneSwitch.h"

#include "TextFixture.h"

#include <QLocale>

using namespace StoreFixture;
using namespace TextFixture;

namespace {
QDateTime local(int year, int month, int day, int h, int m, int s, int ms)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), Qt::LocalTime);
}

// A "zone" column: zones with summer time and without, at whole and half
// hours; with more, one whose summer time came and went before 1970 and a
// zone given as a rule alone.
void zoneRows(bool more)
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC0");
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("New York") << QByteArray("America/New_York");
    QTest::newRow("Lord Howe, half an hour") << QByteArray("Australia/Lord_Howe");
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata");
    if (!more)
        return;
    QTest::newRow("London") << QByteArray("Europe/London");
    QTest::newRow("a rule alone") << QByteArray("EST5EDT,M3.2.0,M11.1.0");
}

// Whether text reads back as the instant it was written from or, where the
// zone's clock reads it twice (the hour repeated as summer time ends), as
// the earlier of the two.
bool readsBack(qint64 instant, QString* failure)
{
    const QString text = TextDataFormat::absoluteTimeText(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC));
    const QDateTime read = TextDataFormat::parseTime(text);
    const bool back = read.isValid()
        && (read.toMSecsSinceEpoch() == instant
            || (read.toMSecsSinceEpoch() < instant && TextDataFormat::absoluteTimeText(read) == text));
    if (!back)
        *failure = QStringLiteral("%1 written as \"%2\", read as %3")
                       .arg(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC).toString(Qt::ISODateWithMs), text,
                            read.isValid() ? read.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("nothing"));
    return back;
}

// A German default locale for as long as it lives; the C locale afterwards.
struct GermanLocale
{
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() { QLocale::setDefault(QLocale::c()); }
};
} // namespace

class TextLinesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietLineTraces(); }
    void init() { freshStart(); }

    void relativeLines_data()
    {
        QTest::addColumn<qint64>("sinceT0");
        QTest::addColumn<uint>("fileType");
        QTest::addColumn<QString>("line");
        QTest::newRow("3723.5 s, CSV") << qint64(3723500) << uint(FileControl::Csv)
                                      << QStringLiteral("01:02:03.500,  12.25,   -7.5\r\n");
        QTest::newRow("25 h wraps, TSV") << qint64(25LL * 3600 * 1000) << uint(FileControl::Tsv)
                                        << QStringLiteral("01:00:00.000\t  12.25\t   -7.5\r\n");
        QTest::newRow("5 ms, three digits") << qint64(5) << uint(FileControl::Csv)
                                           << QStringLiteral("00:00:00.005,  12.25,   -7.5\r\n");
        QTest::newRow("a TXT writer uses ','") << qint64(0) << uint(FileControl::Txt)
                                              << QStringLiteral("00:00:00.000,  12.25,   -7.5\r\n");
    }
    void relativeLines()
    {
        QFETCH(qint64, sinceT0);
        QFETCH(uint, fileType);
        QFETCH(QString, line);
        auto store = makeTextStore();
        store->t0 = at(0);
        QCOMPARE(store->getTableString(at(sinceT0), { 12.25f, -7.5f }, fileType, false), line);
    }

    void absoluteLinesUseLocalTimeAndEnglishMonths()
    {
        auto store = makeTextStore();
        store->t0 = at(0);
        const QDateTime time = local(2016, 1, 1, 10, 0, 0, 5);
        QCOMPARE(store->getTableString(time, { 0.0f, 2500.0f }, FileControl::Csv, true),
                 QStringLiteral("1 Jan 2016 10:00:00.005,    0.00,1----.-\r\n"));
        // The same moment handed over in UTC is written in local time.
        QCOMPARE(store->getTableString(time.toUTC(), { 0.0f, 2500.0f }, FileControl::Csv, true),
                 QStringLiteral("1 Jan 2016 10:00:00.005,    0.00,1----.-\r\n"));
    }

    void absoluteTimeTextsAreQtsCLocaleTexts()
    {
        // Across a year in steps that hit every month, day, hour and millisecond digit.
        const QLocale c = QLocale::c();
        for (qint64 ms = start; ms < start + 366LL * 24 * 3600 * 1000; ms += 3600LL * 1000 * 7 + 1237) {
            const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
            QCOMPARE(TextDataFormat::absoluteTimeText(time),
                     c.toString(time, QLatin1String(TextDataFormat::absoluteTimeFormat)));
        }
        const QDateTime early(QDate(999, 3, 4), QTime(5, 6, 7, 8), Qt::LocalTime);
        QCOMPARE(TextDataFormat::absoluteTimeText(early), c.toString(early, QStringLiteral("d MMM yyyy hh:mm:ss.zzz")));
    }

    // The table's time texts: local times of day, also of a time handed over
    // in UTC and of the date a text without one reads as.
    void tableTimeTextsAreQtsCLocaleTexts()
    {
        const QLocale c = QLocale::c();
        for (qint64 ms = start; ms < start + 2LL * 24 * 3600 * 1000; ms += 37LL * 60 * 1000 + 1237) {
            const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
            const QString qt = c.toString(time, QLatin1String(TextDataFormat::tableTimeFormat));
            QCOMPARE(TextDataFormat::tableTimeText(time), qt);
            QCOMPARE(TextDataFormat::tableTimeText(time.toUTC()), qt);
        }
        const QDateTime early = local(1900, 1, 1, 0, 0, 1, 5);
        QCOMPARE(TextDataFormat::tableTimeText(early), QStringLiteral("0:00:01.005"));
        QVERIFY(TextDataFormat::tableTimeText(QDateTime()).isEmpty());
    }

    void overRangeValuesGetTheDashText()
    {
        auto store = makeTextStore();
        store->t0 = at(0);
        QCOMPARE(store->getTableString(at(0), { 150.0f, -2500.0f }, FileControl::Csv, false),
                 QStringLiteral("00:00:00.000,1---.--,-1----.-\r\n"));
    }

    void noLineWithoutValuesTimeOrFormat()
    {
        auto store = makeTextStore();
        TraceRecorder trace;
        QVERIFY(store->getTableString(at(0), {}, FileControl::Csv, false).isNull());
        QCOMPARE(trace.count("ERROR/TABLE STRING:No data points or column headers"), 1);
        QVERIFY(store->getTableString(QDateTime(), { 1.0f, 2.0f }, FileControl::Csv, false).isNull());

        // Three values need four format entries; the store has three.
        trace.clear();
        QVERIFY(store->getTableString(at(0), { 1.0f, 2.0f, 3.0f }, FileControl::Csv, false).isNull());
        QCOMPARE(trace.count("ERROR/TABLE STRING:No data points or column headers"), 1);
    }

    void emptyValueTextIsTracedAndWritten()
    {
        auto store = makeTextStore();
        store->t0 = at(0);
        store->intPos[2] = quint32(-1);   // a negative digit count formats as nothing
        TraceRecorder trace;
        QCOMPARE(store->getTableString(at(0), { 1.0f, 2.0f }, FileControl::Csv, false),
                 QStringLiteral("00:00:00.000,   1.00,\r\n"));
        QCOMPARE(trace.count("ERROR/Get Table String"), 1);
    }

    void columnHeaders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("written");
        QTest::newRow("CSV") << QStringLiteral("h.csv") << QByteArray("#Time,Field,Temp\n") << true;
        QTest::newRow("TSV") << QStringLiteral("h.tsv") << QByteArray("#Time\tField\tTemp\n") << true;
        QTest::newRow("TXT gets none") << QStringLiteral("h.txt") << QByteArray() << false;
    }
    void columnHeaders()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, written);
        auto store = makeTextStore();
        TraceRecorder trace;
        const QString path = documents() + QLatin1Char('/') + name;
        {
            FileControl file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            store->writeColumnHeaders(&file, labels);
            QCOMPARE(file.getByteCount(), qint64(bytes.size()));
        }
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(StoreFlags::headerWritten, written);
        QVERIFY(trace.contains("STATUS/BUFFER/SAVE: Saving column headers"));
        QCOMPARE(trace.contains("STATUS/BUFFER/SAVE: File header written, num cols = 3"), written);
    }

    void timeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("absolute") << QStringLiteral("1 Jan 2016 10:00:00.000") << local(2016, 1, 1, 10, 0, 0, 0);
        QTest::newRow("two-digit day") << QStringLiteral("14 Nov 2023 22:13:20.007")
                                       << local(2023, 11, 14, 22, 13, 20, 7);
        QTest::newRow("time of day, 1 Jan 1900") << QStringLiteral("00:00:01.000") << elapsedTimeOfDay(QTime(0, 0, 1));
        QTest::newRow("plain seconds") << QStringLiteral("12.5") << QDateTime::fromMSecsSinceEpoch(12500, Qt::UTC);
        QTest::newRow("no time") << QStringLiteral("12:xx") << QDateTime();
        QTest::newRow("a German month") << QStringLiteral("1 Dez 2016 10:00:00.000") << QDateTime();
        QTest::newRow("not finite") << QStringLiteral("nan") << QDateTime();
        QTest::newRow("beyond any sample") << QStringLiteral("1e300") << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }
    void timeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, time);
        const QDateTime parsed = TextDataFormat::parseTime(text);
        QCOMPARE(parsed.isValid(), time.isValid());
        if (time.isValid())
            QCOMPARE(parsed.toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
    }

    // Within 1970-2037, where Qt's local time follows the zone's own rules,
    // the absolute times the program writes read as Qt's reading of their
    // format reads them, in zones with summer time and without, across a year
    // and every ten minutes of the days the clocks change; a time of day
    // reads as Qt reads it, at the zone's offset at the epoch.
    void writtenTimesReadAsQtReadsThem_data() { zoneRows(false); }
    void writtenTimesReadAsQtReadsThem()
    {
        QFETCH(QByteArray, zone);
        ZoneSwitch timeZone;
        timeZone.set(zone);
        const QLocale c = QLocale::c();
        QStringList texts;
        const qint64 year2023 = 1672531200000LL;
        for (qint64 ms = year2023; ms < year2023 + 365LL * 24 * 3600 * 1000; ms += 3600LL * 1000 * 7 + 1237)
            texts << TextDataFormat::absoluteTimeText(QDateTime::fromMSecsSinceEpoch(ms));
        for (const QDate day : { QDate(2023, 3, 12), QDate(2023, 3, 26), QDate(2023, 4, 2), QDate(2023, 10, 1),
                                 QDate(2023, 10, 29), QDate(2023, 11, 5) }) {
            for (int minute = 0; minute < 24 * 60; minute += 10) {
                const QString time = QTime(0, 0).addSecs(minute * 60).toString(QStringLiteral("hh:mm:ss.zzz"));
                texts << c.toString(day, QStringLiteral("d MMM yyyy ")) + time;   // skipped times too
            }
        }
        for (qint64 ms = 0; ms < 24LL * 3600 * 1000; ms += 3600LL * 1000 + 61001) {
            QString text;
            TextDataFormat::appendRelativeTime(text, ms);
            texts << text;
        }
        texts << QStringLiteral("23:59:59.999") << QStringLiteral("24:00:00.000") << QStringLiteral("1:02:03.456")
              << QStringLiteral("01:02:03.45") << QStringLiteral("29 Feb 2024 00:00:00.000")
              << QStringLiteral("29 Feb 2023 00:00:00.000") << QStringLiteral("05 Jan 2016 10:00:00.000")
              << QStringLiteral("1 jan 2016 10:00:00.000");
        for (const QString& text : qAsConst(texts)) {
            QDateTime qt = c.toDateTime(text, QLatin1String(TextDataFormat::absoluteTimeFormat));
            if (!qt.isValid()) {
                qt = c.toDateTime(text, QLatin1String(TextDataFormat::relativeTimeFormat));
                if (qt.isValid())
                    qt = elapsedTimeOfDay(qt.time());
            }
            const QDateTime read = TextDataFormat::parseTime(text);
            QVERIFY2(read.isValid() == qt.isValid(), qPrintable(text));
            if (!qt.isValid())
                continue;
            QVERIFY2(read == qt, qPrintable(text + QLatin1String(" read as ") + read.toString(Qt::ISODateWithMs)));
        }
    }

    // Every absolute time written reads back as the instant it was written
    // from (the earlier one where the clock reads it twice), in every year
    // and zone: the writer and every reader keep the zone's clock, its
    // history and its rules of years to come, and a year of five digits.
    void everyWrittenTimeReadsBack_data() { zoneRows(true); }
    void everyWrittenTimeReadsBack()
    {
        QFETCH(QByteArray, zone);
        ZoneSwitch timeZone;
        timeZone.set(zone);
        QStringList failures;
        QString failure;
        const auto check = [&](qint64 instant) {
            if (!readsBack(instant, &failure) && failures.size() < 10)
                failures << failure;
        };
        // 1850 to 2150, every digit of the texts.
        const qint64 year = 365LL * 24 * 3600 * 1000;
        for (qint64 ms = -120 * year; ms < 180 * year; ms += 13LL * 3600 * 1000 + 7 * 60 * 1000 + 1237)
            check(ms);
        // Every ten minutes of the months the clocks change in, before 1970 and after 2037.
        for (int y : { 1946, 1968, 1969, 2038, 2040, 2044, 2099 }) {
            for (int month : { 3, 4, 9, 10, 11 }) {
                const qint64 from = QDateTime(QDate(y, month, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
                for (qint64 ms = from; ms < from + 31LL * 24 * 3600 * 1000; ms += 10 * 60 * 1000 + 1)
                    check(ms);
            }
        }
        // Plain seconds reach past year 9999 and before year 1.
        for (qint64 ms : { 253402300799999LL, 253402300800000LL, 300000000000000LL, 999999999999999LL,
                           -62135596800000LL, -62135596800001LL, -999999999999999LL })
            check(ms);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The instants the Qt writer and reader put an hour off: written as the
    // zone's clock reads them, and read back as the same instants.
    void absoluteTimesOutsideQtsYears_data()
    {
        instantsQtPutsAnHourOff();
        QTest::newRow("New York, the hour after the change of 2040")
            << QByteArray("America/New_York") << QDateTime(QDate(2040, 3, 11), QTime(7, 30), Qt::UTC)
            << "11 Mar 2040 03:30:00.000";
        QTest::newRow("Berlin, before 1900") << QByteArray("Europe/Berlin")
                                             << QDateTime(QDate(1880, 6, 1), QTime(12, 0), Qt::UTC)
                                             << "1 Jun 1880 12:53:28.000";
        QTest::newRow("a five-digit year") << QByteArray("UTC0") << QDateTime::fromMSecsSinceEpoch(300000000000000LL, Qt::UTC)
                                           << "15 Aug 11476 05:20:00.000";
        QTest::newRow("a year before 1000") << QByteArray("UTC0") << QDateTime(QDate(999, 3, 4), QTime(5, 6, 7, 8), Qt::UTC)
                                            << "4 Mar 0999 05:06:07.008";
    }
    void absoluteTimesOutsideQtsYears()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QString, text);
        ZoneSwitch timeZone;
        timeZone.set(zone);
        QCOMPARE(TextDataFormat::absoluteTimeText(instant), text);
        QCOMPARE(TextDataFormat::parseTime(text).toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
    }

    // A time the clocks skip is no time the writer gives: it does not read.
    void skippedTimesDoNotRead()
    {
        ZoneSwitch timeZone;
        timeZone.set("Europe/Berlin");
        QVERIFY(!TextDataFormat::parseTime(QStringLiteral("29 Mar 2043 02:30:00.000")).isValid());
        QVERIFY(!TextDataFormat::parseTime(QStringLiteral("26 Mar 2023 02:30:00.000")).isValid());
        QVERIFY(TextDataFormat::parseTime(QStringLiteral("29 Mar 2043 03:30:00.000")).isValid());
    }

    // The table's time of a loaded line is an elapsed time of day, at the
    // zone's offset at the epoch, as the plot's relative time axis reads it:
    // a time of day read from a file shows as the file holds it in any zone.
    void tableTimesAreElapsedTimesOfDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("London: summer time all year in 1970") << QByteArray("Europe/London");
        QTest::newRow("Lord Howe") << QByteArray("Australia/Lord_Howe");
        QTest::newRow("Amsterdam: a mean time of its own in 1900") << QByteArray("Europe/Amsterdam");
    }
    void tableTimesAreElapsedTimesOfDay()
    {
        QFETCH(QByteArray, zone);
        ZoneSwitch timeZone;
        timeZone.set(zone);
        for (const QString& text : { QStringLiteral("00:00:01.005"), QStringLiteral("13:59:59.999") }) {
            const QDateTime read = TextDataFormat::parseTime(text);
            QCOMPARE(TextDataFormat::tableTimeText(read), text.mid(text.startsWith(QLatin1Char('0')) ? 1 : 0));
        }
        // A stored set's record: its elapsed time after the epoch moved back by the offset.
        const qint64 offset = LocalTimeZone::epochOffsetMs();
        QCOMPARE(TextDataFormat::tableTimeText(QDateTime::fromMSecsSinceEpoch(3723500 - offset, Qt::UTC)),
                 QStringLiteral("1:02:03.500"));
    }

    void germanDefaultLocaleWritesAndReadsTheSame()
    {
        auto store = makeTextStore();
        store->t0 = at(0);
        const QDateTime december = local(2016, 12, 3, 9, 8, 7, 60);
        const QString relative = store->getTableString(at(3723500), { 12.25f, -7.5f }, FileControl::Tsv, false);
        const QString absolute = store->getTableString(december, { 12.25f, -7.5f }, FileControl::Csv, true);
        QCOMPARE(absolute, QStringLiteral("3 Dec 2016 09:08:07.060,  12.25,   -7.5\r\n"));
        {
            GermanLocale german;
            QCOMPARE(QLocale().toString(12.5), QStringLiteral("12,5"));   // the locale is in force
            QCOMPARE(store->getTableString(at(3723500), { 12.25f, -7.5f }, FileControl::Tsv, false), relative);
            QCOMPARE(store->getTableString(december, { 12.25f, -7.5f }, FileControl::Csv, true), absolute);
            QCOMPARE(TextDataFormat::parseTime(absolute.section(QLatin1Char(','), 0, 0)).toMSecsSinceEpoch(),
                     december.toMSecsSinceEpoch());
            QCOMPARE(TextDataFormat::tableTimeText(december), QStringLiteral("9:08:07.060"));
        }
    }
};

TARNWICK_TEST_MAIN(TextLinesTest)
#include "tst_textlines.moc"
