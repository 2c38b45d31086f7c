#include "data/TextDataFormat.h"

#include <QLocale>

#include <cmath>
#include <ctime>

namespace TextDataFormat {

namespace {
constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;
// Plain seconds beyond this are no time a file of samples holds, and would
// overflow the milliseconds.
constexpr double maxPlainSeconds = 1.0e12;

void appendDigits(QChar* out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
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

constexpr int timeOfDayLength = 12;     // "hh:mm:ss.zzz"
constexpr int monthAndYearLength = 10;  // " MMM yyyy "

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

// The two time texts this program writes, read by hand: Qt's reading of the
// formats costs tens of microseconds, most of what loading a line costs.
// Invalid for any other text, which the caller then reads with Qt.
QDateTime readWrittenTime(const QString& text)
{
    if (text.size() == timeOfDayLength) {
        const QTime time = timeOfDayAt(text, 0);
        return time.isValid() ? QDateTime(timeOfDayDate(), time, Qt::LocalTime) : QDateTime();
    }
    // "d MMM yyyy hh:mm:ss.zzz", the day in one or two digits, the year in four.
    const int dayDigits = text.size() - monthAndYearLength - timeOfDayLength;
    if (dayDigits != 1 && dayDigits != 2)
        return QDateTime();
    const int at = dayDigits;
    if (text.at(at) != QLatin1Char(' ') || text.at(at + 4) != QLatin1Char(' ') || text.at(at + 9) != QLatin1Char(' '))
        return QDateTime();
    const int year = digitsAt(text, at + 5, 4);
    const QDate date(year, monthAt(text, at + 1), digitsAt(text, 0, dayDigits));
    const QTime time = timeOfDayAt(text, at + 10);
    if (year < 1000 || !date.isValid() || !time.isValid())
        return QDateTime();
    // A local time that the clocks skip is invalid, here as to Qt's reading.
    return QDateTime(date, time, Qt::LocalTime);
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
    // Laid out by hand from the C library's local time: Qt's general
    // conversion and formatter cost microseconds a line, and recording formats
    // a block of lines holding the store's mutex.
    qint64 seconds = msecs / 1000;
    int ms = int(msecs % 1000);
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const time_t whole = time_t(seconds);
    struct tm local;
    if (localtime_r(&whole, &local) == nullptr || local.tm_year + 1900 < 1000 || local.tm_year + 1900 > 9999) {
        out += QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(msecs), QLatin1String(absoluteTimeFormat));
        return;
    }
    out += QString::number(local.tm_mday);
    out += QLatin1Char(' ');
    out += QLatin1String(monthNames[local.tm_mon]);
    out += QLatin1Char(' ');
    out += QString::number(local.tm_year + 1900);
    out += QLatin1Char(' ');
    appendRelativeTime(out, ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + ms);
}

QString absoluteTimeText(const QDateTime& time)
{
    QString text;
    appendAbsoluteTime(text, time.toMSecsSinceEpoch());
    return text;
}

QString tableTimeText(const QDateTime& time)
{
    // Laid out by hand, as Qt's formatter would: a load writes one per line.
    const QTime of = time.toLocalTime().time();
    if (!of.isValid())
        return QString();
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

QDateTime parseTime(const QString& text)
{
    QDateTime time = readWrittenTime(text);
    if (time.isValid())
        return time;
    const QLocale c = QLocale::c();
    time = c.toDateTime(text, QLatin1String(absoluteTimeFormat));
    if (time.isValid())
        return time;
    time = c.toDateTime(text, QLatin1String(relativeTimeFormat));
    if (time.isValid())
        return time;
    // QString's reading: the C locale, and no group separators.
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || std::fabs(seconds) > maxPlainSeconds)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC).toLocalTime();
}

} // namespace TextDataFormat
