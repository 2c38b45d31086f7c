/*
 * Data-driven Qt tests for the MsecsSpan helpers, each row giving a later and an earlier
 * millisecond reading. differences() checks the signed span, the whole seconds and, for
 * non-negative spans, the unsigned span. timeOfDay() checks the day-wrapped clock reading. Some
 * rows pair values whose plain qint64 subtraction would overflow.
 */
#include "data/MsecsSpan.h"
#include "support/TestMain.h"

#include <limits>

namespace {
// 2 * far exceeds the qint64 maximum, so far - (-far) cannot be formed in qint64 and the expected
// values are built in double.
constexpr qint64 far = 8070450532247928832LL;
constexpr qint64 top = std::numeric_limits<qint64>::max();
constexpr qint64 bottom = std::numeric_limits<qint64>::min();
} // namespace

class MsecsSpanTest : public QObject
{
    Q_OBJECT
private slots:
    // Plain subtraction wherever it fits; beyond, no overflow and the right sign.
    void differences_data()
    {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<qint64>("earlier");
        QTest::addColumn<double>("between");
        QTest::addColumn<double>("seconds");
        QTest::newRow("ordinary") << qint64(1700000002500LL) << qint64(1700000000000LL) << 2500.0 << 2.0;
        // The span of -2999 ms expects -2.0 seconds, not -3, so whole seconds truncate toward
        // zero.
        QTest::newRow("backwards") << qint64(0) << qint64(2999) << -2999.0 << -2.0;
        QTest::newRow("none") << qint64(5) << qint64(5) << 0.0 << 0.0;
        QTest::newRow("far apart") << far << -far << 2.0 * double(far) << std::trunc(2.0 * double(far) / 1000);
        QTest::newRow("far apart, backwards") << -far << far << -2.0 * double(far)
                                              << -std::trunc(2.0 * double(far) / 1000);
        // top - bottom is 2^64 - 1, which only a double can hold here.
        QTest::newRow("the extremes") << top << bottom << double(top) - double(bottom)
                                      << std::trunc((double(top) - double(bottom)) / 1000);
    }
    void differences()
    {
        QFETCH(qint64, later);
        QFETCH(qint64, earlier);
        QFETCH(double, between);
        QFETCH(double, seconds);
        QCOMPARE(MsecsSpan::between(later, earlier), between);
        QCOMPARE(MsecsSpan::wholeSecondsBetween(later, earlier), seconds);
        // The unsigned span is checked only when it is non-negative.
        if (later >= earlier)
            QCOMPARE(double(MsecsSpan::unsignedBetween(later, earlier)), between);
    }

    // The clock reading of a relative time: what the day-wrapped difference always was.
    void timeOfDay_data()
    {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<qint64>("earlier");
        QTest::addColumn<qint64>("ofDay");
        QTest::newRow("an hour") << qint64(1700003600000LL) << qint64(1700000000000LL) << qint64(3600000);
        // 90000000 ms is 25 hours; less one day of 86400000 ms, it leaves 3600000.
        QTest::newRow("25 hours") << qint64(90000000) << qint64(0) << qint64(3600000);
        // A negative span of -1000 wraps to one second short of a full day.
        QTest::newRow("before the origin") << qint64(0) << qint64(1000) << qint64(MsecsSpan::msPerDay - 1000);
        // Reducing far modulo msPerDay first keeps the doubling far below overflow.
        QTest::newRow("far apart") << far << -far << qint64((2 * (far % MsecsSpan::msPerDay)) % MsecsSpan::msPerDay);
    }
    void timeOfDay()
    {
        QFETCH(qint64, later);
        QFETCH(qint64, earlier);
        QFETCH(qint64, ofDay);
        QCOMPARE(MsecsSpan::timeOfDayBetween(later, earlier), ofDay);
    }
};

TARNWICK_TEST_MAIN(MsecsSpanTest)
#include "tst_msecsspan.moc"
