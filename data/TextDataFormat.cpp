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
    static const char months[12][4] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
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
    out += QLatin1String(months[local.tm_mon]);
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
    return QLocale::c().toString(time.toLocalTime(), QLatin1String(tableTimeFormat));
}

QDateTime parseTime(const QString& text)
{
    const QLocale c = QLocale::c();
    QDateTime time = c.toDateTime(text, QLatin1String(absoluteTimeFormat));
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
