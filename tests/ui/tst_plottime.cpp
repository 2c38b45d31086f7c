/*
 * Tests PlotTime's mapping between sample instants (ms since the epoch) and the plot's x
 * coordinate, on relative and absolute axes, across the zones that the timeZone member switches
 * in. Each test function's zone is undone by cleanup. roundTrip_data switches zones to build its
 * rows and then restores the zone itself, because cleanup does not run after data functions. The
 * tests cover each zone's offset at the epoch, exact round trips in both directions,
 * PlotDateScaleDraw's labels, rounding of fractional x, and huge or NaN x values.
 */
#include "PlotFixture.h"
#include "platform/LocalTimeZone.h"
#include "support/TestMain.h"
#include "support/ZoneSwitch.h"
#include "ui/PlotDateScaleDraw.h"
#include "ui/PlotTime.h"

#include <QDateTime>

#include <limits>

namespace {
using PlotFixture::zones;
// The zones' offsets in 1970: London kept summer time all year then.
const qint64 epochOffsets[] = { 0, 19800000, -18000000, 3600000 };

// With the default spec the fields are read as local time, so the result depends on the zone set
// at the moment of the call.
qint64 ms(int year, int month, int day, int h, int m, int s, int z, Qt::TimeSpec spec = Qt::LocalTime)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s, z), spec).toMSecsSinceEpoch();
}
} // namespace

// The plot's x coordinate and its inverse.
class PlotTimeTest : public QObject
{
    Q_OBJECT
    ZoneSwitch timeZone;

private slots:
    // Runs after every test function, so a failed check cannot leave a switched zone behind for
    // the next test.
    void cleanup() { timeZone.restore(); }

    void epochOffsetPerZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("offset");
        for (int z = 0; z < 4; ++z)
            QTest::newRow(zones[z]) << QByteArray(zones[z]) << epochOffsets[z];
    }

    void epochOffsetPerZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, offset);
        timeZone.set(zone);
        // The zone's epoch offset must agree with the offset an origin captures, whatever the
        // origin's T0.
        QCOMPARE(LocalTimeZone::epochOffsetMs(), offset);
        const PlotTime::Origin origin = PlotTime::Origin::current(false, QDateTime::currentDateTime());
        QCOMPARE(origin.epochOffsetMs, offset);
        // The origin is 0:00:00.000 on a relative axis.
        QCOMPARE(PlotTime::originX(origin), double(-offset));
    }

    // Sample time -> x -> time, and x -> time -> x, both exact, in every zone
    // and around daylight-saving changes (T0 in winter, samples in summer).
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<qint64>("t0");
        QTest::addColumn<qint64>("sample");
        for (const char* zone : zones) {
            // The local-time rows below are computed in this zone, so the zone has to be set
            // before ms() is called.
            timeZone.set(zone);
            const qint64 winter = ms(2024, 1, 15, 9, 30, 0, 0);
            const qint64 summer = ms(2024, 7, 1, 23, 59, 59, 999);
            // Given in UTC, so it is the same instant in every zone; T0 lies one hour before it
            // and the sample 1 ms after it.
            const qint64 springGap = ms(2024, 3, 31, 0, 59, 59, 500, Qt::UTC);
            for (bool absolute : { false, true }) {
                const QByteArray kind = absolute ? "absolute" : "relative";
                QTest::addRow("%s %s: at T0", zone, kind.constData()) << QByteArray(zone) << absolute << winter << winter;
                QTest::addRow("%s %s: a second later", zone, kind.constData())
                    << QByteArray(zone) << absolute << winter << winter + 1000;
                QTest::addRow("%s %s: summer, T0 in winter", zone, kind.constData())
                    << QByteArray(zone) << absolute << winter << summer;
                QTest::addRow("%s %s: across the spring change", zone, kind.constData())
                    << QByteArray(zone) << absolute << springGap - 3600000 << springGap + 1;
                QTest::addRow("%s %s: before T0", zone, kind.constData())
                    << QByteArray(zone) << absolute << summer << winter;
                QTest::addRow("%s %s: the epoch", zone, kind.constData())
                    << QByteArray(zone) << absolute << qint64(0) << qint64(0);
                // Both times fall before the epoch: T0 one day earlier and the sample 1 ms
                // earlier, which checks negative values.
                QTest::addRow("%s %s: before the epoch", zone, kind.constData())
                    << QByteArray(zone) << absolute << qint64(-86400000) << qint64(-1);
            }
        }
        timeZone.restore();
    }

    void roundTrip()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, absolute);
        QFETCH(qint64, t0);
        QFETCH(qint64, sample);
        timeZone.set(zone);
        const PlotTime::Origin origin =
            PlotTime::Origin::current(absolute, QDateTime::fromMSecsSinceEpoch(t0, Qt::LocalTime));
        const double x = PlotTime::toX(sample, origin);
        // In absolute mode x is the instant itself; in relative mode, with T0 = 0, sample = -1 and
        // an offset of 3600000, x = -1 - 0 - 3600000 = -3600001.
        if (absolute)
            QCOMPARE(x, double(sample));
        else
            QCOMPARE(x, double(sample - t0 - origin.epochOffsetMs));
        const QDateTime back = PlotTime::toTime(x, origin);
        QCOMPARE(back.toMSecsSinceEpoch(), sample);
        // toTime always hands back UTC, so comparisons do not depend on the current zone.
        QCOMPARE(back.timeSpec(), Qt::UTC);
        QCOMPARE(PlotTime::toX(back.toMSecsSinceEpoch(), origin), x);
        // The origin's own x maps back to T0 itself.
        QCOMPARE(PlotTime::toTime(PlotTime::originX(origin), origin).toMSecsSinceEpoch(), t0);
    }

    // The absolute time axis labels its instants as the zone's clock reads
    // them, as the data files do, also in the years Qt's own local time puts
    // an hour off; relative labels stay elapsed times.
    void labelsReadTheZonesClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("label");
        const QDateTime berlin2044(QDate(2044, 3, 29), QTime(0, 53, 48, 674), Qt::UTC);
        // The label adds Berlin's offset at that instant: 00:53:48.674 UTC reads 02:53:48.674.
        QTest::newRow("Berlin, 2044") << QByteArray("Europe/Berlin") << true << berlin2044 << "29 Mar 2044 02:53:48.674";
        QTest::newRow("New York, 1969") << QByteArray("America/New_York") << true
                                        << QDateTime(QDate(1969, 7, 1), QTime(16, 0), Qt::UTC) << "1 Jul 1969 12:00:00.000";
        QTest::newRow("Berlin, 2023") << QByteArray("Europe/Berlin") << true
                                      << QDateTime(QDate(2023, 7, 1), QTime(10, 0), Qt::UTC) << "1 Jul 2023 12:00:00.000";
        QTest::newRow("relative, London") << QByteArray("Europe/London") << false
                                          << QDateTime::fromMSecsSinceEpoch(3723500, Qt::UTC) << "1 Jan 1970 01:02:03.500";
    }
    void labelsReadTheZonesClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, absolute);
        QFETCH(QDateTime, instant);
        QFETCH(QString, label);
        timeZone.set(zone);
        PlotDateScaleDraw draw;
        // With the origin at the epoch, the only thing that moves the x of the instant is the
        // absolute flag.
        const PlotTime::Origin origin = PlotTime::Origin::current(absolute, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        draw.setTimeOrigin(origin);
        // Every interval type gets the same full format, so the label does not depend on which
        // interval the scale draw picks.
        for (int type = QwtDate::Millisecond; type <= QwtDate::Year; ++type)
            draw.setDateFormat(QwtDate::IntervalType(type), QStringLiteral("d MMM yyyy hh:mm:ss.zzz"));
        QCOMPARE(draw.label(PlotTime::toX(instant.toMSecsSinceEpoch(), origin)).text(), label);
    }

    void fractionsRoundToTheNearestMillisecond()
    {
        timeZone.set("UTC");
        const PlotTime::Origin origin = PlotTime::Origin::current(false, QDateTime::fromMSecsSinceEpoch(5000));
        // T0 = 5000 in UTC: x 10.4 gives 5010.4, which rounds to 5010; 10.6 gives 5010.6, which
        // rounds to 5011; -0.6 gives 4999.4, which rounds to 4999.
        QCOMPARE(PlotTime::toTime(10.4, origin).toMSecsSinceEpoch(), qint64(5010));
        QCOMPARE(PlotTime::toTime(10.6, origin).toMSecsSinceEpoch(), qint64(5011));
        QCOMPARE(PlotTime::toTime(-0.6, origin).toMSecsSinceEpoch(), qint64(4999));
    }

    // A window far outside any date gives a time, never an overflow.
    void farWindowsStayInRange()
    {
        const PlotTime::Origin origin = PlotTime::Origin::current(false, QDateTime::fromMSecsSinceEpoch(0));
        QVERIFY(PlotTime::toTime(1e300, origin).toMSecsSinceEpoch() > 0);
        QVERIFY(PlotTime::toTime(-1e300, origin).toMSecsSinceEpoch() < 0);
        (void)PlotTime::toTime(qQNaN(), origin);   // no undefined conversion
        const PlotTime::Origin late =
            PlotTime::Origin::current(false, QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max()));
        // With T0 at the largest qint64, adding 4e18 ms would overflow, and the result stops at
        // the maximum.
        QCOMPARE(PlotTime::toTime(4e18, late).toMSecsSinceEpoch(), std::numeric_limits<qint64>::max());
    }
};

TARNWICK_TEST_MAIN(PlotTimeTest)
#include "tst_plottime.moc"
