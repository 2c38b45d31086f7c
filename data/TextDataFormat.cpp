#include "data/TextDataFormat.h"

#include "platform/LocalTimeZone.h"

#include <QLocale>

#include <cmath>

namespace TextDataFormat {

namespace {
constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;
// Plain seconds beyond this are no time a file of samples holds, and would
// overflow the milliseconds.
constexpr double maxPlainSeconds = 1.0e12;
// The Julian day of 1970-01-01: clock readings count days from it.
constexpr qint64 epochJulianDay = 2440588;

void appendDigits(QChar* out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
}

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The C locale's short month names, which the absolute time texts use.
const char monthNames[12][4] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

// The digits text[at .. at + count) as a number; -1 unless all are digits.
int digitsAt(const QString& text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

constexpr int timeOfDayLength = 12;  // "hh:mm:ss.zzz"
// Years as Qt lays them out: at least four digits, '-' before the years
// before year 1 (there is no year 0); a plain-seconds time reaches five, the
// farthest time the zone's clock converts seven.
constexpr int minYearDigits = 4;
constexpr int maxYearDigits = 7;

// The time of day "hh:mm:ss.zzz" that ends text, from at; invalid unless
// the rest of the text is exactly that.
QTime timeOfDayAt(const QString& text, int at)
{
    if (text.size() - at != timeOfDayLength || text.at(at + 2) != QLatin1Char(':')
        || text.at(at + 5) != QLatin1Char(':') || text.at(at + 8) != QLatin1Char('.'))
        return QTime();
    const int h = digitsAt(text, at, 2);
    const int m = digitsAt(text, at + 3, 2);
    const int s = digitsAt(text, at + 6, 2);
    const int ms = digitsAt(text, at + 9, 3);
    if (h < 0 || m < 0 || s < 0 || ms < 0 || !QTime::isValid(h, m, s, ms))
        return QTime();
    return QTime(h, m, s, ms);
}

// 1 to 12 for the month name at text[at], 0 for none.
int monthAt(const QString& text, int at)
{
    const QStringRef name = text.midRef(at, 3);
    for (int m = 0; m < 12; ++m) {
        if (name == QLatin1String(monthNames[m], 3))
            return m + 1;
    }
    return 0;
}

// The instant of a local date and time on the zone's clock; invalid where
// the clock never shows it (the hour skipped as summer time begins).
QDateTime localInstant(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    const qint64 reading = (date.toJulianDay() - epochJulianDay) * msPerDay + time.msecsSinceStartOfDay();
    qint64 msecs = 0;
    if (!LocalTimeZone::instantOf(reading, &msecs))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// A time of day read from a file is an elapsed time: on the date a text
// without one reads as, at the offset that every display of elapsed times
// moves them by (the zone's at the epoch), so that it shows as it was read.
QDateTime elapsedTimeOfDay(const QTime& time)
{
    if (!time.isValid())
        return QDateTime();
    const qint64 day = (QDate(1900, 1, 1).toJulianDay() - epochJulianDay) * msPerDay;
    return QDateTime::fromMSecsSinceEpoch(day + time.msecsSinceStartOfDay() - LocalTimeZone::epochOffsetMs(), Qt::UTC);
}

// The two time texts this program writes, read by hand: Qt's reading of the
// formats costs tens of microseconds, most of what loading a line costs.
// Invalid for any other text, which the caller then reads with Qt.
QDateTime readWrittenTime(const QString& text)
{
    if (text.size() == timeOfDayLength)
        return elapsedTimeOfDay(timeOfDayAt(text, 0));
    // "d MMM yyyy hh:mm:ss.zzz": the day in one or two digits, the year as
    // the writer lays it out.
    const int dayDigits = text.size() > 2 && text.at(1) == QLatin1Char(' ') ? 1 : 2;
    const int at = dayDigits;
    if (text.size() < at + 5 + minYearDigits + 1 + timeOfDayLength || text.at(at) != QLatin1Char(' ')
        || text.at(at + 4) != QLatin1Char(' '))
        return QDateTime();
    const int yearAt = at + 5;
    const bool beforeYearOne = text.at(yearAt) == QLatin1Char('-');
    const int yearDigits = text.size() - timeOfDayLength - 1 - yearAt - (beforeYearOne ? 1 : 0);
    if (yearDigits < minYearDigits || yearDigits > maxYearDigits
        || text.at(text.size() - timeOfDayLength - 1) != QLatin1Char(' '))
        return QDateTime();
    const int year = digitsAt(text, yearAt + (beforeYearOne ? 1 : 0), yearDigits);
    const int day = digitsAt(text, 0, dayDigits);
    if (year < 0 || day < 0)
        return QDateTime();
    return localInstant(QDate(beforeYearOne ? -year : year, monthAt(text, at + 1), day),
                        timeOfDayAt(text, text.size() - timeOfDayLength));
}

// A text in one of the formats that only Qt's more lenient reading takes
// ("05 Jan", "1 jan"): its date and time read by Qt, the instant by the
// zone's clock as every other reading.
QDateTime readLenientTime(const QString& text)
{
    const QLocale c = QLocale::c();
    const QString absolute = QLatin1String(absoluteTimeFormat);
    const int split = absolute.lastIndexOf(QLatin1Char(' '));
    const int at = text.lastIndexOf(QLatin1Char(' '));
    if (at > 0) {
        const QDate date = c.toDate(text.left(at), absolute.left(split));
        const QTime time = c.toTime(text.mid(at + 1), absolute.mid(split + 1));
        if (date.isValid() && time.isValid())
            return localInstant(date, time);
    }
    return elapsedTimeOfDay(c.toTime(text, QLatin1String(relativeTimeFormat)));
}
} // namespace

QChar writeDelimiter(uint fileType)
{
    return fileType == 1 ? QLatin1Char('\t') : QLatin1Char(',');
}

void appendRelativeTime(QString& out, qint64 msecs)
{
    qint64 ofDay = msecs % msPerDay;
    if (ofDay < 0)
        ofDay += msPerDay;
    const int ms = int(ofDay % 1000);
    const int seconds = int(ofDay / 1000);
    const int at = out.size();
    out.resize(at + 12);
    QChar* text = out.data() + at;
    appendDigits(text, seconds / 3600, 2);
    text[2] = QLatin1Char(':');
    appendDigits(text + 3, seconds / 60 % 60, 2);
    text[5] = QLatin1Char(':');
    appendDigits(text + 6, seconds % 60, 2);
    text[8] = QLatin1Char('.');
    appendDigits(text + 9, ms, 3);
}

void appendAbsoluteTime(QString& out, qint64 msecs)
{
    // Laid out by hand from the zone's clock: Qt's general conversion and
    // formatter cost microseconds a line, and recording formats a block of
    // lines holding the store's mutex.
    qint64 reading = 0;
    if (!LocalTimeZone::clockAt(msecs, &reading)) {
        // Beyond any year the clock converts: UTC, as Qt lays it out.
        out += QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC), QLatin1String(absoluteTimeFormat));
        return;
    }
    const qint64 days = floorDiv(reading, msPerDay);
    const QDate date = QDate::fromJulianDay(days + epochJulianDay);
    out += QString::number(date.day());
    out += QLatin1Char(' ');
    out += QLatin1String(monthNames[date.month() - 1]);
    out += QLatin1Char(' ');
    if (date.year() < 0)
        out += QLatin1Char('-');
    out += QString::number(qAbs(date.year())).rightJustified(minYearDigits, QLatin1Char('0'));
    out += QLatin1Char(' ');
    appendRelativeTime(out, reading - days * msPerDay);
}

QString absoluteTimeText(const QDateTime& time)
{
    QString text;
    appendAbsoluteTime(text, time.toMSecsSinceEpoch());
    return text;
}

QString tableTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    // Laid out by hand, as Qt's formatter would: a load writes one per line.
    // An elapsed time of day, as the plot's relative axis reads it: the
    // instant moved by the zone's offset at the epoch (taken apart, so that
    // no far time overflows).
    qint64 ofDay = (time.toMSecsSinceEpoch() % msPerDay + LocalTimeZone::epochOffsetMs() % msPerDay) % msPerDay;
    if (ofDay < 0)
        ofDay += msPerDay;
    const QTime of = QTime::fromMSecsSinceStartOfDay(int(ofDay));
    QString text = QString::number(of.hour());
    const int at = text.size();
    text.resize(at + 10);
    QChar* out = text.data() + at;
    out[0] = QLatin1Char(':');
    appendDigits(out + 1, of.minute(), 2);
    out[3] = QLatin1Char(':');
    appendDigits(out + 4, of.second(), 2);
    out[6] = QLatin1Char('.');
    appendDigits(out + 7, of.msec(), 3);
    return text;
}

QDateTime timeOfDayOrigin()
{
    return elapsedTimeOfDay(QTime(0, 0));
}

QDateTime parseTime(const QString& text)
{
    QDateTime time = readWrittenTime(text);
    if (time.isValid())
        return time;
    time = readLenientTime(text);
    if (time.isValid())
        return time;
    // QString's reading: the C locale, and no group separators.
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || std::fabs(seconds) > maxPlainSeconds)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace TextDataFormat
